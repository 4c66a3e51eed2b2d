import { createHash } from "node:crypto";
import { connect } from "node:net";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { APP_ORIGIN, eventually, request, Window } from "../../test-support";
import { createProject, openProject, startTestEngine, useScenario } from "./helpers";

type TestEngine = Awaited<ReturnType<typeof startTestEngine>>;

let engine: TestEngine;
let windows: Window[] = [];

beforeEach(async () => {
  engine = await startTestEngine({ extraOrigins: "http://localhost:5173" });
  windows = [];
});

afterEach(async () => {
  await Promise.all(windows.map((w) => w.close()));
  await engine.close();
});

async function open(projectId: string, token?: string) {
  const opened = await openProject(engine.url, projectId, token);
  windows.push(opened.win);
  return opened;
}

function said(win: Window, runId: unknown): string {
  return win.messages
    .filter((m) => m.type === "token" && m.data.run_id === runId && !m.data.is_reasoning)
    .map((m) => m.data.text)
    .join("");
}

describe("origins", () => {
  it.each([
    ["no origin", null],
    ["a web page", "https://evil.example"],
    ["an opaque origin", "null"],
  ])("refuses a WebSocket from %s with 403", async (_label, origin) => {
    await expect(Window.open(engine.url, origin)).rejects.toThrow("HTTP 403");
  });

  it.each([APP_ORIGIN, "http://localhost:5173"])("accepts a WebSocket from %s", async (origin) => {
    windows.push(await Window.open(engine.url, origin));
  });

  it("keeps serving when a refused peer resets its connection", async () => {
    const url = new URL(engine.url);
    for (let i = 0; i < 5; i++) {
      await new Promise<void>((resolve) => {
        const socket = connect(Number(url.port), url.hostname, () => {
          socket.write(
            "GET /ws HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n" +
              "Origin: https://evil.example\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n" +
              "Sec-WebSocket-Version: 13\r\n\r\n",
          );
          socket.resetAndDestroy();
          resolve();
        });
        socket.on("error", () => resolve());
      });
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
    expect((await request(engine.url, "GET", "/api/projects")).status).toBe(200);
  });

  it("answers HTTP calls with CORS for allowed origins only", async () => {
    const app = await request(engine.url, "GET", "/api/projects", undefined, {
      Origin: APP_ORIGIN,
    });
    expect(app.status).toBe(200);
    expect(app.headers.get("access-control-allow-origin")).toBe(APP_ORIGIN);
    expect(app.headers.get("access-control-allow-headers")).toBe("content-type, authorization");

    const foreign = await request(
      engine.url,
      "POST",
      "/api/projects",
      { name: "x", path: "/p" },
      {
        Origin: "https://evil.example",
      },
    );
    expect(foreign.status).toBe(403);
    expect((await request(engine.url, "GET", "/api/projects")).body).toEqual([]);
  });
});

describe("session", () => {
  it("answers project_switch with one project_state snapshot of that project", async () => {
    const project = await createProject(engine.url);
    const { win, state } = await open(project.id);
    expect(state.data.project).toEqual(project);
    expect(state.data).toMatchObject({ messages: [], has_more: false, pending_requests: [] });
    expect(win.types().filter((t) => t === "project_state")).toHaveLength(1);
  });

  it.each([
    [
      "an unknown project",
      '{"type":"project_switch","data":{"project_id":"nope"}}',
      "Unknown project",
    ],
    ["a frame that is not JSON", "{oops", "not valid JSON"],
    ["a message without type", '{"data":{}}', "string type"],
    [
      "a user message without id",
      '{"type":"user_message","data":{"project_id":"p","content":"x"}}',
      "message_id",
    ],
  ])("reports %s as an error and keeps the link", async (_label, frame, text) => {
    const win = await Window.open(engine.url);
    windows.push(win);
    win.send("deauth");
    win.sendRaw(frame);
    const err = await win.next("error");
    expect(String(err.data.message)).toContain(text);
    win.send("rewind_timeline_request");
    await win.next("error", (m) => String(m.data.message).includes("No project"));
  });

  it.each([
    ["project_switch", '{"type":"project_switch","data":{"project_id":"p"}}', "project_switch"],
    ["rewind_timeline_request", '{"type":"rewind_timeline_request"}', "rewind_timeline_request"],
    ["set_user_context", '{"type":"set_user_context","data":{}}', "set_user_context"],
    ["a frame that is not JSON", "{oops", "a message"],
    ["a message without a type", '{"data":{}}', "a message"],
  ])(
    "closes a connection whose first message is %s, not auth or deauth, and says why",
    async (_label, frame, logged) => {
      const lines: string[] = [];
      const strict = await startTestEngine({ log: (line) => lines.push(line) });
      try {
        const win = await Window.open(strict.url);
        win.sendRaw(frame);
        expect(await win.ended).toEqual({ code: 1008, reason: "auth or deauth first" });
        expect(lines).toContainEqual(expect.stringContaining(`refused: ${logged} before auth`));
        expect(win.types()).toEqual([]);
      } finally {
        await strict.close();
      }
    },
  );

  it.each(["auth", "deauth"])("after %s, other messages go through", async (first) => {
    const project = await createProject(engine.url);
    const win = await Window.open(engine.url);
    windows.push(win);
    win.send(first, first === "auth" ? { token: "t" } : undefined);
    win.send("project_switch", { project_id: project.id });
    await win.next("project_state");
  });

  it("refuses a turn for a window that has not signed in", async () => {
    const project = await createProject(engine.url);
    const { win } = await open(project.id);
    win.send("deauth");
    win.send("user_message", { project_id: project.id, content: "hi", message_id: "m1" });
    const stopped = await win.next("agent_stopped");
    expect(stopped.data.error).toBe("Sign in to talk to the agent.");
    expect(win.types()).not.toContain("agent_start");
  });
});

describe("turns", () => {
  it("streams a scripted turn to every window and stores it", async () => {
    const project = await createProject(engine.url);
    await useScenario(engine.url, "quick");
    const a = await open(project.id);
    const b = await open(project.id, "token-2");
    a.win.send("user_message", { project_id: project.id, content: "hello", message_id: "m-1" });

    for (const { win } of [a, b]) {
      const start = await win.next("agent_start", (m) => m.agent === "main");
      const done = await win.next("agent_done", (m) => m.agent === "main");
      expect(done.data.run_id).toBe(start.data.run_id);
      expect(said(win, start.data.run_id)).toBe("Got it: hello");
    }

    const late = await open(project.id);
    const messages = late.state.data.messages as { id: string; role: string; content: string }[];
    expect(messages.map((m) => m.role)).toEqual(["user", "assistant"]);
    expect(messages[0]).toMatchObject({ id: "m-1", content: "hello" });
    expect(JSON.parse(messages[1]!.content)).toEqual([{ type: "text", content: "Got it: hello" }]);
  });

  it("as a hostile Engine sends broken copies before each message, then the message", async () => {
    const project = await createProject(engine.url);
    const { win } = await open(project.id);
    win.clear();
    expect((await request(engine.url, "POST", "/__sim/hostile", { on: true })).status).toBe(200);
    await useScenario(engine.url, "quick");
    win.send("user_message", { project_id: project.id, content: "hello", message_id: "m-1" });
    await eventually(() =>
      win.messages.filter((m) => m.type === "agent_done").length === 3 ? true : undefined,
    );
    // Three of each, the honest one last: the copies differ from it in one field.
    const done = win.messages.map((m) => m.type).lastIndexOf("agent_done");
    const received = win.messages.slice(0, done + 1);
    expect(received.length % 3).toBe(0);
    for (let i = 0; i < received.length; i += 3) {
      const [first, second, honest] = received.slice(i, i + 3);
      expect([first!.type, second!.type]).toEqual([honest!.type, honest!.type]);
      expect(JSON.stringify(first)).not.toBe(JSON.stringify(honest));
    }
    const honest = received.filter((_, i) => i % 3 === 2);
    const text = honest.flatMap((m) => (m.type === "token" ? [m.data.text] : [])).join("");
    expect(text).toBe("Got it: hello");

    await request(engine.url, "POST", "/__sim/hostile", { on: false });
    win.clear();
    await useScenario(engine.url, "quick");
    win.send("user_message", { project_id: project.id, content: "again", message_id: "m-2" });
    await win.next("agent_done");
    expect(win.types().filter((t) => t === "agent_done")).toEqual(["agent_done"]);
  });

  it("plays the demo scenario through tools, questions and a gate", async () => {
    const project = await createProject(engine.url);
    const { win } = await open(project.id);
    win.send("user_message", { project_id: project.id, content: "a todo app", message_id: "m-1" });
    const gate = await win.next("request_gate");
    expect(gate.data.request_type).toBe("request_step");

    const results = win.messages.filter((m) => m.type === "tool_call_result");
    expect(results.map((m) => (m.data.tool_meta as { kind?: string } | undefined)?.kind)).toEqual(
      expect.arrayContaining(["write", "edit", "bash"]),
    );
    const starts = win.messages.filter((m) => m.type === "tool_call_start");
    for (const r of results) {
      expect(starts.some((s) => s.data.call_id === r.data.call_id)).toBe(true);
    }
    const questions = await win.next("questions_open");
    expect((questions.data.questions as unknown[]).length).toBe(3);
    expect(win.types()).toEqual(expect.arrayContaining(["relay_round", "token", "agent_worked"]));

    win.send("request_response", { request_id: gate.data.request_id, accepted: true });
    await win.next("agent_done", (m) => m.agent === "dev");
    const landed = await win.next(
      "rewind_point_landed",
      (m) => (m.data.point as { kind: string }).kind === "dev",
    );
    expect(landed.data.point).toMatchObject({ files_changed: 3, abandoned: false });
    expect(win.types()).toEqual(
      expect.arrayContaining(["dev_status", "command_output", "step_update"]),
    );
    await win.next("reply_suggestion");
  });

  it.each([
    [true, "dev", ["agent_start", "dev_status", "tool_call_start", "command_output"]],
    [false, "main", ["agent_start", "token"]],
  ])(
    "holds a request gate until it is answered (accepted %s)",
    async (accepted, agent, expected) => {
      const project = await createProject(engine.url);
      await useScenario(engine.url, "gate");
      const { win } = await open(project.id);
      win.send("user_message", { project_id: project.id, content: "go", message_id: "m-1" });
      const gate = await win.next("request_gate");

      // While the gate is open the turn waits and the gate is part of the project's state.
      const status = await request(engine.url, "GET", "/__sim/status");
      expect(status.body.busy_projects).toEqual([project.id]);
      const other = await open(project.id);
      expect(other.state.data.pending_requests).toMatchObject([
        { id: gate.data.request_id, type: "request_step" },
      ]);
      expect(win.messages[win.messages.length - 1]).toBe(gate);

      win.clear();
      win.send("request_response", { request_id: gate.data.request_id, accepted });
      const resolved = await win.next("request_resolved");
      expect(resolved.data).toEqual({ request_id: gate.data.request_id, accepted });
      await win.next("agent_done", (m) => m.agent === agent);
      expect(win.types()).toEqual(expect.arrayContaining(expected));

      const again = await open(project.id);
      expect(again.state.data.pending_requests).toEqual([]);
      const stored = (again.state.data.messages as { content: string }[]).flatMap((m) =>
        m.content.startsWith("[")
          ? (JSON.parse(m.content) as { type: string; status?: string }[])
          : [],
      );
      expect(stored.find((b) => b.type === "request_gate")?.status).toBe(
        accepted ? "accepted" : "denied",
      );
    },
  );

  it("records answers to a question batch and tells every window", async () => {
    const project = await createProject(engine.url);
    await useScenario(engine.url, {
      steps: [
        { do: "agent_start" },
        { do: "questions", questions: [{ type: "text", question: "Name?" }], wait: true },
        { do: "say", text: "Thanks!" },
        { do: "agent_done" },
      ],
    });
    const { win } = await open(project.id);
    win.send("user_message", { project_id: project.id, content: "q", message_id: "m-1" });
    const open1 = await win.next("questions_open");
    win.send("submit_questions", {
      batch_id: open1.data.batch_id,
      answers: { q1: { text: "Ada" } },
    });
    const answered = await win.next("questions_answered");
    expect(answered.data).toEqual({
      batch_id: open1.data.batch_id,
      answers: { q1: { text: "Ada" } },
    });
    const done = await win.next("agent_done");
    expect(said(win, done.data.run_id)).toBe("Thanks!");
  });

  it.each(["main", "dev"])(
    "stops a turn on cancel of the %s agent and ends its run",
    async (agent) => {
      const project = await createProject(engine.url);
      const words = Array.from({ length: 40 }, (_, i) => `w${i}`).join(" ");
      await useScenario(engine.url, {
        steps: [
          { do: "agent_start", agent },
          { do: "say", agent, text: words },
          { do: "agent_done", agent },
          { do: "reply_suggestion", text: "never sent" },
        ],
      });
      await request(engine.url, "POST", "/__sim/pace", { ms: 20 });
      const { win } = await open(project.id);
      win.send("user_message", { project_id: project.id, content: "long", message_id: "m-1" });
      const start = await win.next("agent_start");
      await win.next("token");
      win.send("cancel", { agent });
      const done = await win.next("agent_done", (m) => m.agent === agent);
      expect(done.data.run_id).toBe(start.data.run_id);
      if (agent === "dev") {
        const status = win.messages
          .filter((m) => m.type === "dev_status")
          .map((m) => m.data.status);
        expect(status).toEqual(["dev_cancelled"]);
      }
      await eventually(async () => {
        const s = await request(engine.url, "GET", "/__sim/status");
        return s.body.busy_projects.length === 0 ? true : undefined;
      });
      expect(win.types().filter((t) => t === "token").length).toBeLessThan(40);
      expect(win.types()).not.toContain("reply_suggestion");
    },
  );

  it("replays the running turn to a window that joins late", async () => {
    const project = await createProject(engine.url);
    await useScenario(engine.url, {
      steps: [
        { do: "agent_start" },
        { do: "say", text: "partial answer" },
        { do: "questions", questions: [{ type: "text", question: "Wait?" }], wait: true },
      ],
    });
    const { win } = await open(project.id);
    win.send("user_message", { project_id: project.id, content: "x", message_id: "m-1" });
    await win.next("questions_open");
    const late = await open(project.id);
    const replay = late.state.data.replay_events as { type: string }[];
    expect(replay[0]?.type).toBe("agent_start");
    expect(replay.map((m) => m.type)).toContain("questions_open");
  });
});

describe("history", () => {
  it("pages older messages and searches them", async () => {
    const project = await createProject(engine.url);
    await useScenario(engine.url, "quick");
    const { win } = await open(project.id);
    for (let i = 1; i <= 3; i++) {
      await useScenario(engine.url, "quick");
      win.send("user_message", {
        project_id: project.id,
        content: `note ${i}`,
        message_id: `m-${i}`,
      });
      await eventually(() =>
        win.messages.filter((m) => m.type === "agent_done").length === i ? true : undefined,
      );
    }
    win.send("load_more_messages", {
      project_id: project.id,
      before_id: "m-3",
      before_created_at: "",
      limit: 2,
    });
    const page = await win.next("more_messages");
    const older = page.data.messages as { id: string; role: string; content: string }[];
    expect(older.map((m) => [m.role, m.content])).toEqual([
      ["user", "note 2"],
      ["assistant", JSON.stringify([{ type: "text", content: "Got it: note 2" }])],
    ]);
    expect(page.data.has_more).toBe(true);

    win.send("search_messages", { query: "NOTE 3", scope: "main" });
    const found = await win.next("message_search_results");
    expect(found.data.results).toHaveLength(2);
    expect(found.data.results).toEqual(
      expect.arrayContaining([expect.objectContaining({ id: "m-3", role: "user" })]),
    );
  });

  it("holds a long seeded history: the snapshot has the newest page, paging walks back", async () => {
    const project = await createProject(engine.url);
    const seeded = Array.from({ length: 120 }, (_, i) => ({
      role: i % 2 ? "assistant" : "user",
      content: i % 2 ? [{ type: "text", content: `reply ${i}` }] : `note ${i}`,
    }));
    const res = await request(engine.url, "POST", `/__sim/projects/${project.id}/messages`, {
      messages: seeded,
    });
    expect(res.body).toEqual({ added: 120, total: 120 });
    const { win, state } = await open(project.id);
    const newest = state.data.messages as { id: string; content: string; created_at: string }[];
    expect(newest).toHaveLength(50);
    expect(newest[49]!.content).toBe(JSON.stringify([{ type: "text", content: "reply 119" }]));
    expect(state.data.has_more).toBe(true);
    win.send("load_more_messages", {
      project_id: project.id,
      before_id: newest[0]!.id,
      before_created_at: newest[0]!.created_at,
    });
    const page = await win.next("more_messages");
    const older = page.data.messages as { content: string; created_at: string }[];
    expect(older.map((m) => m.content).slice(0, 1)).toEqual(["note 20"]);
    expect(older[49]!.created_at < newest[0]!.created_at).toBe(true);

    await request(engine.url, "POST", "/__sim/snapshot-messages", { count: 1000 });
    win.send("project_switch", { project_id: project.id });
    const whole = await win.next("project_state", (m) => m !== state);
    expect(whole.data.messages).toHaveLength(120);
    expect(whole.data.has_more).toBe(false);

    for (const [body, text] of [
      [{ messages: [] }, "non-empty"],
      [{ messages: [{ role: "robot", content: "x" }] }, '"role"'],
      [{ messages: [{ role: "user" }] }, '"content"'],
    ] as const) {
      const bad = await request(engine.url, "POST", `/__sim/projects/${project.id}/messages`, body);
      expect(bad.status).toBe(400);
      expect(bad.body.detail).toContain(text);
    }
  });

  it("generates a long project's chat: one ticket word per request, large pages back to its start", async () => {
    const project = await createProject(engine.url);
    const made = await request(engine.url, "POST", `/__sim/projects/${project.id}/history`, {
      count: 20_000,
    });
    expect(made.body).toEqual({ total: 20_000 });
    const { win, state } = await open(project.id);
    const newest = state.data.messages as { id: string; created_at: string }[];
    expect(newest).toHaveLength(50);

    win.send("search_messages", { query: "t000000", scope: "main" });
    const found = await win.next("message_search_results");
    expect(found.data.results).toEqual([expect.objectContaining({ id: "gen-0", role: "user" })]);

    let cursor = newest[0]!;
    const sizes: number[] = [];
    const pages = new Set<unknown>();
    for (let more = true; more;) {
      win.send("load_more_messages", {
        project_id: project.id,
        before_id: cursor.id,
        before_created_at: cursor.created_at,
        limit: 5000,
      });
      const page = await win.next("more_messages", (m) => !pages.has(m));
      pages.add(page);
      const older = page.data.messages as { id: string; created_at: string; content: string }[];
      sizes.push(older.length);
      more = page.data.has_more === true;
      cursor = older[0]!;
    }
    expect(sizes).toEqual([5000, 5000, 5000, 4950]);
    expect(cursor.id).toBe("gen-0");

    // Every kind of block a long session leaves is in the mix.
    const kinds = new Set(
      (state.data.messages as { content: string }[]).flatMap((m) => {
        try {
          return (JSON.parse(m.content) as { type: string }[]).map((b) => b.type);
        } catch {
          return ["plain"];
        }
      }),
    );
    expect([...kinds].sort()).toEqual(
      [
        "agent_questions",
        "diff",
        "image",
        "plain",
        "shimmer_status",
        "text",
        "thinking",
        "worked_for",
      ].sort(),
    );

    win.send("load_more_messages", { project_id: project.id, before_id: cursor.id, limit: 5001 });
    const refused = await win.next("error");
    expect(refused.data.message).toContain("from 1 to 5000");
  });

  it("streams a reply at a fixed token rate whatever the pace", async () => {
    const project = await createProject(engine.url);
    const { win } = await open(project.id);
    await request(engine.url, "POST", "/__sim/pace", { ms: 60_000 });
    const text = Array.from({ length: 400 }, (_, i) => `w${i}`).join(" ");
    await useScenario(engine.url, {
      steps: [
        { do: "agent_start" },
        { do: "say", text, tokens_per_second: 4000 },
        { do: "agent_done" },
      ],
    });
    win.send("user_message", { project_id: project.id, content: "go", message_id: "m-1" });
    const done = await win.next("agent_done");
    expect(said(win, done.data.run_id)).toBe(text);
  });

  it("rewinds to a point: later points are abandoned, later messages reverted", async () => {
    const project = await createProject(engine.url);
    const { win } = await open(project.id);
    for (const title of ["first", "second"]) {
      await useScenario(engine.url, {
        steps: [
          { do: "agent_start" },
          { do: "say", text: title },
          { do: "agent_done" },
          { do: "rewind_point", title },
        ],
      });
      win.send("user_message", {
        project_id: project.id,
        content: title,
        message_id: `m-${title}`,
      });
      await win.next(
        "rewind_point_landed",
        (m) => (m.data.point as { title: string }).title === title,
      );
    }
    win.send("rewind_timeline_request");
    const timeline = await win.next("rewind_timeline");
    const [first, second] = timeline.data.points as { id: string }[];
    expect(timeline.data.current_point_id).toBe(second!.id);

    win.clear();
    win.send("rewind_request", { point_id: first!.id });
    await win.next("rewind_done");
    expect(win.messages.filter((m) => m.type === "rewind_progress").map((m) => m.data.pct)).toEqual(
      [10, 45, 80, 100],
    );
    const after = await win.next("rewind_timeline");
    expect(after.data.current_point_id).toBe(first!.id);
    expect((after.data.points as { abandoned: boolean }[]).map((p) => p.abandoned)).toEqual([
      false,
      true,
    ]);
    const again = await open(project.id);
    expect(
      (again.state.data.messages as { reverted_timeline?: number }[]).map(
        (m) => m.reverted_timeline ?? 0,
      ),
    ).toEqual([0, 0, 1, 1]);

    win.send("rewind_request", { point_id: "missing" });
    expect((await win.next("rewind_failed")).data.message).toBe("That version no longer exists.");
  });
});

describe("control API", () => {
  it("reads back exactly what each window sent, in order, with tokens only as hashes", async () => {
    const project = await createProject(engine.url);
    const a = await Window.open(engine.url);
    const b = await Window.open(engine.url);
    windows.push(a, b);
    a.send("auth", { token: "secret-token" });
    a.send("project_switch", { project_id: project.id });
    a.send("update_ui_state", { key: "right_sidebar_tab", value: "versions" });
    b.send("deauth");
    b.send("ta_view_open");
    await a.next("project_state");

    const res = await eventually(async () => {
      const r = await request(engine.url, "GET", "/__sim/received");
      const total = r.body.connections.reduce(
        (n: number, c: { messages: unknown[] }) => n + c.messages.length,
        0,
      );
      return total === 5 ? r : undefined;
    });
    const byId = res.body.connections as { id: number; messages: unknown[] }[];
    expect(byId[0]!.messages).toEqual([
      {
        type: "auth",
        data: { token: `sha256:${createHash("sha256").update("secret-token").digest("hex")}` },
      },
      { type: "project_switch", data: { project_id: project.id } },
      { type: "update_ui_state", data: { key: "right_sidebar_tab", value: "versions" } },
    ]);
    expect(byId[1]!.messages).toEqual([{ type: "deauth" }, { type: "ta_view_open" }]);
    expect(JSON.stringify(res.body)).not.toContain("secret-token");
  });

  it("sends any message to every window or to one", async () => {
    const a = await Window.open(engine.url);
    const b = await Window.open(engine.url);
    windows.push(a, b);
    const msg = { type: "update_status", data: { state: "ready" } };
    expect((await request(engine.url, "POST", "/__sim/send", { message: msg })).body).toEqual({
      sent: 1,
      connections: 2,
    });
    expect((await a.next("update_status")).data).toEqual({ state: "ready" });
    await b.next("update_status");

    const status = await request(engine.url, "GET", "/__sim/status");
    const second = status.body.connections[1].id;
    await request(engine.url, "POST", "/__sim/send", {
      message: { type: "ping_b" },
      connection: second,
    });
    await b.next("ping_b");
    expect(a.types()).not.toContain("ping_b");
  });

  it.each([
    [{ name: "nope" }, "Unknown scenario"],
    [{ scenario: { steps: [{ do: "dance" }] } }, 'unknown action "dance"'],
    [{ scenario: { steps: [{ do: "say" }] } }, 'field "text" is required'],
    [{ scenario: { steps: [{ do: "say", text: "x", colour: 1 }] } }, 'unknown field "colour"'],
    [{ scenario: { steps: [{ do: "pause", ms: "soon" }] } }, 'field "ms" must be number'],
  ])("refuses a bad scenario %j", async (body, text) => {
    const res = await request(engine.url, "POST", "/__sim/scenario", body);
    expect(res.status).toBe(400);
    expect(res.body.detail).toContain(text);
  });

  it("is absent unless test control is on", async () => {
    const plain = await startTestEngine({ testControl: false });
    try {
      expect((await request(plain.url, "GET", "/__sim/status")).status).toBe(404);
    } finally {
      await plain.close();
    }
  });
});
