import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { Window } from "../../test-support";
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

async function start(steps: object[]) {
  const project = await createProject(engine.url);
  const opened = await openProject(engine.url, project.id);
  windows.push(opened.win);
  await useScenario(engine.url, { name: "dev-run", steps });
  opened.win.send("user_message", { project_id: project.id, content: "go", message_id: "m-1" });
  return { project, win: opened.win };
}

describe("developer runs that wait for the user", () => {
  it.each([
    ["resume", "agent_resume", "agent_start"],
    ["stop", "agent_stop", "agent_done"],
  ])("a paused run answers %s", async (_name, command, next) => {
    const { win } = await start([
      { do: "agent_start", agent: "dev" },
      { do: "dev_status", status: "dev_starting" },
      { do: "dev_pause", cause: "round_cap" },
      { do: "say", agent: "dev", text: "after" },
    ]);
    const status = await win.next("dev_status");
    expect(typeof (status.data as { span_started_at: unknown }).span_started_at).toBe("number");
    const paused = await win.next("agent_paused");
    expect(paused.data).toMatchObject({ agent: "dev", cause: "round_cap" });
    win.send(command, { run_id: (paused.data as { run_id: string }).run_id });
    // The resumed run says so; a stopped one ends.
    await win.next(next, (m) => next !== "agent_start" || m.data?.resumed === true);
  });

  it("a failed run waits for retry_dev, a held command for cancel_command", async () => {
    const { project, win } = await start([
      { do: "agent_start", agent: "dev" },
      { do: "dev_error", error: "boom" },
      { do: "agent_start", agent: "dev" },
      {
        do: "held_command",
        command: "npm run dev",
        output: ["\u001b[32mready\u001b[0m\n"],
        backgrounded: true,
      },
      { do: "agent_done", agent: "dev" },
    ]);
    expect((await win.next("dev_status")).data).toMatchObject({ status: "dev_error" });
    win.send("retry_dev", { project_id: project.id });
    const started = await win.next("tool_call_start");
    const callId = (started.data as { call_id: string }).call_id;
    expect((await win.next("command_output")).data).toMatchObject({
      chunk: "\u001b[32mready\u001b[0m\n",
    });
    expect((await win.next("tool_call_result")).data).toMatchObject({
      tool_meta: { backgrounded: true },
    });
    win.send("cancel_command", { call_id: callId });
    expect((await win.next("command_background_ended")).data).toEqual({
      call_id: callId,
      killed: true,
      run_id: expect.any(String),
    });
  });

  it("sub-agents show in snapshots until killed, and the run waits for them", async () => {
    const { project, win } = await start([
      { do: "subagent_start", id: "h1", parent: "dev", prompt: "Lint", skill_label: "Lint" },
      { do: "subagent_start", id: "h2", parent: "main" },
      { do: "subagents_wait" },
      { do: "say", text: "all helpers done" },
    ]);
    await win.next("subagent_started");
    await win.next("subagent_started");
    const late = await openProject(engine.url, project.id);
    windows.push(late.win);
    expect(late.state.data.subagents).toMatchObject([
      { id: "h1", parent: "dev", skill_label: "Lint", project_id: project.id },
      { id: "h2", parent: "main" },
    ]);
    win.send("subagent_kill", { id: "h1" });
    expect((await win.next("subagent_ended")).data).toEqual({ id: "h1" });
    win.send("subagent_kill", { id: "h2" });
    await win.next("subagent_ended");
    expect((await win.next("token")).data).toMatchObject({ text: "all " });
  });
});
