import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { request, type Window } from "../../test-support";
import { createProject, openProject, startTestEngine, useScenario } from "./helpers";

type TestEngine = Awaited<ReturnType<typeof startTestEngine>>;
type Point = { id: string; title: string; abandoned: boolean; kind: string; plan?: unknown };

let engine: TestEngine;
let windows: Window[] = [];

beforeEach(async () => {
  engine = await startTestEngine();
  windows = [];
});

afterEach(async () => {
  await Promise.all(windows.map((w) => w.close()));
  await engine.close();
});

async function open(projectId: string) {
  const opened = await openProject(engine.url, projectId);
  windows.push(opened.win);
  return opened.win;
}

/** One turn: a reply, a plan step and a point named `title`. */
async function turnWithPoint(win: Window, projectId: string, title: string, step: number) {
  await useScenario(engine.url, {
    steps: [
      { do: "agent_start" },
      { do: "say", text: title },
      { do: "agent_done" },
      { do: "step", milestone: 1, step_number: step, title: `step ${step}` },
      { do: "rewind_point", title },
    ],
  });
  win.send("user_message", { project_id: projectId, content: title, message_id: `m-${title}` });
  await win.next("rewind_point_landed", (m) => (m.data.point as Point).title === title);
}

async function timeline(win: Window) {
  win.clear();
  win.send("rewind_timeline_request");
  return (await win.next("rewind_timeline")).data as {
    points: Point[];
    messages: { id: string; hidden: boolean }[];
    steps: unknown[];
    git_available: boolean;
    agents_busy: boolean;
  };
}

async function rewind(win: Window, pointId: string) {
  win.clear();
  win.send("rewind_request", { point_id: pointId });
  await win.next("rewind_done");
  return (await win.next("rewind_timeline")).data as Awaited<ReturnType<typeof timeline>>;
}

describe("rewinding", () => {
  it("abandons the points it does not show, brings the plan back, and rewinds into Abandoned", async () => {
    const project = await createProject(engine.url);
    const win = await open(project.id);
    for (const [i, title] of ["one", "two", "three"].entries()) {
      await turnWithPoint(win, project.id, title, i + 1);
    }
    const [one, , three] = (await timeline(win)).points;
    expect(one?.plan).toBeUndefined(); // the plan kept for rewinding stays inside

    const back = await rewind(win, one!.id);
    expect(back.points.map((p) => p.abandoned)).toEqual([false, true, true]);
    expect(back.steps).toHaveLength(1);
    expect(back.messages.map((m) => m.hidden)).toEqual([false, false, true, true, true, true]);

    const forward = await rewind(win, three!.id);
    expect(forward.points.map((p) => p.abandoned)).toEqual([false, false, false]);
    expect(forward.steps).toHaveLength(3);
    expect(forward.messages.every((m) => !m.hidden)).toBe(true);
  });

  it("brings a gate point's request back, unanswered", async () => {
    const project = await createProject(engine.url);
    const win = await open(project.id);
    await useScenario(engine.url, {
      steps: [
        { do: "agent_start" },
        { do: "say", text: "Shall I build it?" },
        { do: "agent_done" },
        {
          do: "gate",
          request_type: "request_step",
          accept: [{ do: "rewind_point", title: "At the gate", gate: true }],
        },
      ],
    });
    win.send("user_message", { project_id: project.id, content: "go", message_id: "m-1" });
    const gate = await win.next("request_gate");
    win.send("request_response", { request_id: gate.data.request_id, accepted: true });
    const landed = (await win.next("rewind_point_landed")).data.point as Point & {
      gate_request_id: string;
      anchor_message_id: string | null;
    };
    expect(landed).toMatchObject({ kind: "gate", anchor_message_id: null });
    expect(landed.gate_request_id).toBe(gate.data.request_id);

    await rewind(win, landed.id);
    const again = await openProject(engine.url, project.id);
    windows.push(again.win);
    const state = again.state.data as {
      pending_requests: { id: string }[];
      messages: { content: string }[];
    };
    expect(state.pending_requests.map((r) => r.id)).toEqual([gate.data.request_id]);
    expect(state.messages.some((m) => m.content.includes('"status":"pending"'))).toBe(true);
  });

  it("sends a failure part-way to every window and changes nothing", async () => {
    const project = await createProject(engine.url);
    const win = await open(project.id);
    const other = await open(project.id);
    await turnWithPoint(win, project.id, "one", 1);
    await turnWithPoint(win, project.id, "two", 2);
    const [one] = (await timeline(win)).points;
    await request(engine.url, "POST", "/__sim/rewind-failure", {
      at_pct: 45,
      message: "Disk full",
    });
    win.clear();
    other.clear();
    win.send("rewind_request", { point_id: one!.id });
    for (const w of [win, other])
      expect((await w.next("rewind_failed")).data.message).toBe("Disk full");
    expect(win.messages.map((m) => m.type)).toEqual([
      "rewind_progress",
      "rewind_progress",
      "rewind_failed",
    ]);
    expect((await timeline(win)).points.map((p) => p.abandoned)).toEqual([false, false]);
  });
});

describe("the timeline", () => {
  it("tells a versions window when an agent starts and stops", async () => {
    const project = await createProject(engine.url);
    const win = await open(project.id);
    expect((await timeline(win)).agents_busy).toBe(false);
    win.clear();
    await useScenario(engine.url, "quick");
    win.send("user_message", { project_id: project.id, content: "hi", message_id: "m-1" });
    await win.next("rewind_timeline", (m) => m.data.agents_busy === true);
    await win.next("rewind_timeline", (m) => m.data.agents_busy === false);
  });

  it("restores missing Git with progress, then offers file history again", async () => {
    const project = await createProject(engine.url);
    const win = await open(project.id);
    await request(engine.url, "POST", `/__sim/projects/${project.id}/git`, { available: false });
    expect((await timeline(win)).git_available).toBe(false);
    win.clear();
    win.send("versions_restore_request");
    expect((await win.next("versions_restore_result")).data.success).toBe(true);
    const progress = win.messages
      .filter((m) => m.type === "versions_restore_progress")
      .map((m) => m.data);
    expect(progress.map((p) => p.phase)).toEqual([
      "downloading",
      "downloading",
      "downloading",
      "downloading",
      "unpacking",
    ]);
    expect(progress[3]).toMatchObject({ received: 38_000_000, total: 38_000_000 });
    expect((await win.next("rewind_timeline")).data.git_available).toBe(true);
  });
});
