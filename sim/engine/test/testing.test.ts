import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { type Window } from "../../test-support";
import { createProject, openProject, startTestEngine, useScenario } from "./helpers";

type TestEngine = Awaited<ReturnType<typeof startTestEngine>>;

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
  return opened;
}

const session = (extra: Record<string, unknown> = {}) => ({
  steps: [
    {
      do: "test_session",
      agents: 2,
      fps: 20,
      duration_ms: 60_000,
      width: 64,
      height: 40,
      ...extra,
    },
  ],
});

async function startSession(extra: Record<string, unknown> = {}) {
  const project = await createProject(engine.url);
  const main = (await open(project.id)).win;
  const viewer = (await open(project.id)).win;
  viewer.sendRaw(JSON.stringify({ type: "ta_view_open", viewer_id: "viewer-1" }));
  await useScenario(engine.url, session(extra));
  main.send("user_message", { project_id: project.id, content: "test it", message_id: "m-1" });
  await main.next("ta_session_started");
  return { project, main, viewer };
}

describe("a live test session", () => {
  it("streams pictures, pointer and captions to viewers only, and the talk to every window", async () => {
    const { main, viewer } = await startSession();
    const frame = await viewer.next("ta_frame");
    const jpeg = Buffer.from(String(frame.data.jpeg_b64), "base64");
    expect([...jpeg.subarray(0, 3)]).toEqual([0xff, 0xd8, 0xff]);
    expect([...jpeg.subarray(-2)]).toEqual([0xff, 0xd9]);
    expect(frame.data).toMatchObject({ ta_id: "ta-1", w: 48, h: 32 }); // standard quality: 3/4 size
    for (const type of ["ta_cursor", "ta_caption", "ta_stream", "ta_message", "ta_update"]) {
      await viewer.next(type);
    }
    await main.next("ta_message");
    expect(main.types()).not.toContain("ta_frame");
    expect(main.types()).not.toContain("ta_cursor");

    viewer.send("set_testlive_quality", { preset: "high" });
    await viewer.next("ta_frame", (m) => m.data.w === 64);
  });

  it("brings a joining viewer up to date and stops on ta_stop", async () => {
    const { project, main } = await startSession();
    await main.next("ta_message");
    const late = await open(project.id);
    expect(late.state.data.ta_session).toEqual({
      active: true,
      paused: false,
      intensity: "standard",
      agents: 2,
    });
    late.win.sendRaw(JSON.stringify({ type: "ta_view_open", viewer_id: "viewer-2" }));
    const view = await late.win.next("ta_view_state");
    expect(view.data).toMatchObject({ active: true, paused: false, step_numbers: [1] });
    expect((view.data.chat as unknown[]).length).toBeGreaterThan(0);

    main.send("ta_stop");
    expect(String((await main.next("ta_session_ended")).data.reason)).toContain("stop");
    const after = await open(project.id);
    expect(after.state.data.ta_session).toBeNull();
  });

  it("pauses with a reason and goes on after ta_resume", async () => {
    const { main } = await startSession({ pause_after_ms: 1, pause_reason: "TA-2 is stuck" });
    const paused = await main.next("ta_session_paused");
    expect(paused.data.reason).toBe("TA-2 is stuck");
    main.clear();
    main.send("ta_resume");
    await main.next("ta_update", (m) => m.data.status === "running");
  });
});
