import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { request, type Window } from "../../test-support";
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

async function start(steps: object[], name?: string) {
  const project = await createProject(engine.url, name);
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

type Data = Record<string, unknown>;

describe("a heavy developer run for load tests", () => {
  it("streams the file, chunked coloured output and the chat reply together", async () => {
    const reply = "Building the orders module while the compiler runs.";
    const { project, win } = await start([
      { do: "agent_start" },
      { do: "agent_start", agent: "dev" },
      { do: "dev_status", status: "dev_starting" },
      {
        do: "dev_workload",
        file_path: "src/orders.ts",
        file_lines: 25,
        output_bytes: 5000,
        chunk_bytes: 700,
        reply,
        tick_ms: 0,
      },
      { do: "agent_done", agent: "dev" },
      { do: "agent_done" },
    ]);
    await win.next("agent_done", (m) => m.agent === "main");
    const seen = win.messages.map((m, at) => ({ ...m, at, d: (m.data ?? {}) as Data }));
    const of = (type: string, agent?: string) =>
      seen.filter((m) => m.type === type && (agent === undefined || m.agent === agent));

    const deltas = of("tool_call_content_delta", "dev");
    expect(deltas[0]?.d).toMatchObject({ started: true, file_path: "src/orders.ts", live: true });
    const file = deltas.map((m) => (m.d.delta as string | undefined) ?? "").join("");
    expect(file.split("\n")).toHaveLength(26);
    const stored = await request<{ content: string }>(
      engine.url,
      "GET",
      `/api/projects/${project.id}/file-body?path=src/orders.ts`,
    );
    expect(stored.body.content).toBe(file);

    const chunks = of("command_output", "dev").map((m) => m.d.chunk as string);
    const output = chunks.join("");
    expect(chunks.slice(0, -1).every((c) => c.length === 700)).toBe(true);
    expect(output.length).toBeGreaterThanOrEqual(5000);
    expect(output.endsWith("\n")).toBe(true);
    expect(output).toContain("\u001b[32mok\u001b[39m compiled");
    expect(output).toContain("\u001b[1;33mwarn\u001b[0m");

    // The reply streams alongside: its first word before the last output, all of it before the end.
    const words = of("token", "main");
    expect(words.map((m) => m.d.text).join("")).toBe(reply);
    const lastOutput = of("command_output", "dev").at(-1)?.at ?? 0;
    expect(words[0]?.at).toBeLessThan(lastOutput);
    const results = of("tool_call_result", "dev");
    expect(results.map((m) => m.d.tool_name)).toEqual(["create_file", "run_command"]);
    expect(results[0]?.d.tool_meta).toMatchObject({ kind: "write", lineCount: 25 });
    expect((words.at(-1)?.at ?? Infinity) < (results[1]?.at ?? 0)).toBe(true);

    const again = await openProject(engine.url, project.id);
    windows.push(again.win);
    const messages = again.state.data.messages as Array<{ role: string; content: unknown }>;
    expect(JSON.stringify(messages.at(-1)?.content)).toContain(reply);
  });

  it("sends the same bytes on every run", async () => {
    const step = { do: "dev_workload", file_path: "a.ts", output_bytes: 3000, chunk_bytes: 500 };
    const runs: string[] = [];
    for (let run = 0; run < 2; run += 1) {
      const { win } = await start([{ do: "agent_start", agent: "dev" }, step], `Run ${run}`);
      await win.next("tool_call_result", (m) => (m.data as Data).tool_name === "run_command");
      runs.push(
        win.messages
          .filter((m) => m.type === "command_output" || m.type === "tool_call_content_delta")
          .map((m) => JSON.stringify({ ...(m.data as Data), call_id: null, run_id: null }))
          .join("\n"),
      );
    }
    expect(runs[0]).not.toBe("");
    expect(runs[1]).toBe(runs[0]);
  });
});
