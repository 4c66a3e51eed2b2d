// The flows the Engine runs beside the chat keep what later snapshots, pages and files must show:
// compaction checkpoints, a developer run replayed to a late window, files a rewind brings
// back, pictures and installers written for real, and settings pushed to every window.
import fs from "node:fs";
import path from "node:path";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { request, type Window } from "../../test-support";
import { createProject, openProject, startTestEngine, useScenario } from "./helpers";

let engine: Awaited<ReturnType<typeof startTestEngine>>;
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

async function play(win: Window, projectId: string, steps: object[], content = "go") {
  await useScenario(engine.url, { name: "flow", steps });
  win.send("user_message", { project_id: projectId, content, message_id: `m-${content}` });
}

const idle = async () => {
  for (;;) {
    const status = await request(engine.url, "GET", "/__sim/status");
    if (status.body.busy_projects.length === 0) return;
    await new Promise((r) => setTimeout(r, 10));
  }
};

describe("compaction", () => {
  it("folds the older messages into a checkpoint that snapshots list and segments open", async () => {
    const project = await createProject(engine.url);
    await request(engine.url, "POST", `/__sim/projects/${project.id}/messages`, {
      messages: [
        { role: "user", content: "first", id: "old-1" },
        { role: "assistant", content: "second", id: "old-2" },
      ],
    });
    const { win } = await open(project.id);
    await request(engine.url, "POST", "/__sim/pace", { ms: 20 });
    await play(win, project.id, [
      { do: "agent_start" },
      { do: "compaction", keep_tail: 1 },
      { do: "say", text: "done" },
      { do: "agent_done" },
    ]);
    // A window opened meanwhile learns of the compaction under way.
    await win.next("compact_started");
    const late = await open(project.id);
    expect(late.state.data.active_compaction).toMatchObject({ target: "main", target_pct: 70 });

    const done = await win.next("compact_done", () => true, 10000);
    // The user's message is kept, and the reply being streamed beside it.
    expect(done.data).toMatchObject({ checkpoint_index: 1, covers_count: 2, tail_kept: 2 });
    await idle();
    const after = await open(project.id);
    expect(after.state.data.active_compaction).toBeNull();
    const compacts = after.state.data.compacts as { id: string; covers_count: number }[];
    expect(compacts).toEqual([{ id: done.data.compact_id, parent_id: null, covers_count: 2 }]);
    const shown = (after.state.data.messages as { id: string }[]).map((m) => m.id);
    expect(shown).not.toContain("old-1");
    expect(shown).toContain("m-go");

    after.win.send("load_compact_segment", { project_id: project.id, compact_id: compacts[0]!.id });
    const segment = await after.win.next("compact_segment");
    expect((segment.data.messages as { id: string }[]).map((m) => m.id)).toEqual([
      "old-1",
      "old-2",
    ]);
    after.win.send("load_compact_segment", { project_id: project.id, compact_id: "nope" });
    expect(
      (await after.win.next("compact_segment", (m) => m.data.compact_id === "nope")).data,
    ).toMatchObject({ messages: [] });
  });
});

describe("a developer run without the main agent", () => {
  it("is replayed to a window that opens the project while it runs", async () => {
    const project = await createProject(engine.url);
    const { win } = await open(project.id);
    await play(win, project.id, [
      { do: "agent_start" },
      { do: "say", text: "Building." },
      { do: "agent_done" },
      { do: "agent_start", agent: "dev" },
      { do: "dev_status", status: "dev_starting" },
      { do: "held_command", command: "npm run dev" },
      { do: "agent_done", agent: "dev" },
    ]);
    const held = await win.next("tool_call_start", (m) => m.agent === "dev");
    const late = await open(project.id);
    const replay = late.state.data.replay_events as { type: string; agent?: string }[];
    expect(replay.map((m) => m.type)).toEqual(["agent_start", "dev_status", "tool_call_start"]);
    // The finished main reply is in the messages, not replayed a second time.
    expect(replay.some((m) => m.agent === "main")).toBe(false);
    win.send("cancel_command", { call_id: held.data.call_id });
    await idle();
    const after = await open(project.id);
    expect(after.state.data.replay_events).toEqual([]);
  });
});

describe("rewinding", () => {
  it("brings the project folder's files back as each point kept them", async () => {
    const project = await createProject(engine.url);
    const { win } = await open(project.id);
    const file = path.join(engine.dataDir, "store", "projects", project.id, "workspace", "a.txt");
    const points: string[] = [];
    for (const [content, extra] of [
      ["one\n", null],
      ["two\n", "b.txt"],
    ] as const) {
      const steps: object[] = [
        { do: "tool", tool: "create_file", file_path: "a.txt", content, stream: false },
        { do: "rewind_point", title: content.trim(), files_changed: 1 },
      ];
      if (extra) steps.unshift({ do: "tool", tool: "create_file", file_path: extra, content: "b" });
      await play(win, project.id, steps, content.trim());
      points.push(
        (
          (
            await win.next(
              "rewind_point_landed",
              (m) => (m.data.point as { title: string }).title === content.trim(),
            )
          ).data.point as { id: string }
        ).id,
      );
      await idle();
    }
    for (const [point, text, b] of [
      [points[0], "one\n", false],
      [points[1], "two\n", true],
    ] as const) {
      win.clear();
      win.send("rewind_request", { point_id: point });
      await win.next("rewind_done");
      expect(fs.readFileSync(file, "utf8")).toBe(text);
      expect(fs.existsSync(path.join(path.dirname(file), "b.txt"))).toBe(b);
    }
  });
});

describe("what the Engine writes for the user", () => {
  it("serves a generated picture it wrote, and a cancel comes too late once it is done", async () => {
    const project = await createProject(engine.url);
    const { win } = await open(project.id);
    await play(win, project.id, [
      { do: "agent_start" },
      { do: "image_gen", prompt: "a robot", count: 1, cancel_window_secs: 0.2 },
      { do: "agent_done" },
    ]);
    const ready = await win.next("image_gen_image_ready", () => true, 5000);
    const res = await fetch(
      `${engine.url}/api/projects/${project.id}/uploads/${String(ready.data.basename)}`,
    );
    expect(res.headers.get("content-type")).toBe("image/jpeg");
    expect([...new Uint8Array(await res.arrayBuffer()).slice(0, 2)]).toEqual([0xff, 0xd8]);
    await win.next("image_gen_done");
    win.send("cancel_image", { block_id: ready.data.block_id });
    const error = await win.next("error");
    expect(error.data.message).toMatch(/can no longer be cancelled/);
  });

  it("downloads an update into the updates folder and reports it ready there", async () => {
    const project = await createProject(engine.url);
    const { win } = await open(project.id);
    await play(win, project.id, [{ do: "update", version: "9.1.0", size: 4096 }]);
    const ready = await win.next("update_status", (m) => m.data.status === "ready");
    const installer = String(ready.data.installer_path);
    expect(path.dirname(installer)).toBe(path.join(engine.dataDir, "updates"));
    expect(fs.statSync(installer).size).toBe(4096);
    const progress = win.messages.filter((m) => m.data.status === "downloading");
    expect(progress.map((m) => m.data.downloaded)).toEqual([1024, 2048, 3072, 4096]);
  });

  it("pushes a saved setting to every window of the project", async () => {
    const project = await createProject(engine.url);
    const a = await open(project.id);
    const b = await open(project.id);
    await play(a.win, project.id, [
      {
        do: "settings_write",
        set: "config",
        entries: [{ key: "TITLE", label: "Title", type: "text", value: "A" }],
      },
    ]);
    await a.win.next("config_updated");
    await idle();
    await request(engine.url, "PUT", `/api/projects/${project.id}/config/TITLE`, { value: "B" });
    for (const w of [a.win, b.win]) {
      expect((await w.next("config_state")).data).toMatchObject({ values: { TITLE: "B" } });
    }
  });
});

describe("retry_planning", () => {
  it("runs the planner again", async () => {
    const project = await createProject(engine.url);
    const { win } = await open(project.id);
    win.send("retry_planning", { project_id: project.id });
    await win.next("planner_run");
    await win.next("agent_done", (m) => m.agent === "planner");
  });
});

describe("a testing agent's failed action", () => {
  it("is reported failed and retried under the agent's own run id, then its session goes on", async () => {
    const project = await createProject(engine.url);
    const { win } = await open(project.id);
    await play(win, project.id, [
      { do: "test_session", agents: 2, duration_ms: 2600, fail_at_round: 1 },
    ]);
    const failed = await win.next("ta_update", (m) => m.data.status === "failed", 5000);
    expect(failed.data).toMatchObject({ id: "ta-2", last_failed: true });
    const retry = await win.next("agent_retry");
    expect(retry.data).toMatchObject({ agent: "testing", attempt: 1, maxRetries: 3 });
    expect(String(retry.data.run_id).split(":")).toEqual(["ta", project.id, "ta-2", "1"]);
    // The other agent takes its turn next.
    await win.next("ta_update", (m) => m.data.id === "ta-1" && m.data.status === "running", 5000);
    await win.next("ta_session_ended", () => true, 8000);
  });
});

describe("a chat message naming a scenario", () => {
  it.each([
    ["/play quick", "quick"],
    ["  /play   deploy  ", "deploy"],
    ["/play no-such-flow", "default"],
    ["please /play quick", "default"],
    ["/play command", "command"],
  ])("%j plays %s", async (content, expected) => {
    const project = await createProject(engine.url);
    const { win } = await open(project.id);
    win.send("user_message", { project_id: project.id, content, message_id: "m-1" });
    await win.next("agent_start");
    // Each scenario's first words: the demo starts by thinking about what the user wants.
    const first = await win.next("token");
    const opening: Record<string, RegExp> = {
      quick: /^Got /,
      deploy: /^Deploying /,
      default: /^The /,
      command: /^To /,
    };
    expect(first.data.text).toMatch(opening[expected]!);
  });
});

describe("a test session without testing agents", () => {
  it("streams the developer's own tile and talk to viewers", async () => {
    const project = await createProject(engine.url);
    const { win } = await open(project.id);
    win.sendRaw(JSON.stringify({ type: "ta_view_open", viewer_id: "viewer-dev" }));
    await play(win, project.id, [{ do: "test_session", agents: 0, duration_ms: 1500 }]);
    expect((await win.next("ta_session_started")).data.agents).toEqual([]);
    const frame = await win.next("ta_frame", () => true, 5000);
    expect(frame.data.ta_id).toBe("dev");
    expect((await win.next("ta_message")).data.from).toBe("Developer");
    expect((await win.next("ta_caption")).data.ta_id).toBe("dev");
    await win.next("ta_session_ended", () => true, 8000);
  });
});
