// Per-project and per-run state ends with its project and its run. Each case starts
// something in project A (a run, a timer, a take-back, a pending request), switches to B at
// several moments (before, during and after its timer) the way the sidebar does, lets B's
// snapshot land, and checks that B holds only B's own state.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useConversationStore } from "../conversation/conversationStore";
import { useDesignerConversationStore } from "../conversation/designerConversationStore";
import { closeFindBar, jumpToResult } from "../conversation/findActions";
import { useFindStore } from "../conversation/findStore";
import type { Message } from "../conversation/messageModel";
import { supportApi } from "../platform/api";
import { useAuthStore } from "../platform/authStore";
import { useConfigStore } from "../platform/configStore";
import { useProjectStore } from "../platform/projectStore";
import { useSecretsStore } from "../platform/secretsStore";
import { useSupportStore } from "../platform/support/supportStore";
import { useBackgroundTaskStore } from "../workspace/backgroundTaskStore";
import { useDeployStore } from "../workspace/deployStore";
import { useDevStore } from "../workspace/devStore";
import { useDevSummaryStore } from "../workspace/devSummaryStore";
import { useLifecycleStore } from "../workspace/lifecycleStore";
import { dispatch } from "./dispatcher";
import { sendCancel } from "./outbound";
import { setCurrentSocket } from "./socket";
import { recordingSocket, resetEngineState } from "./testSupport";
import { windowEffects } from "./windowEffects";

type Frame = { type: string; agent?: string; data?: Record<string, unknown> };

const m = (type: string, agent?: string, data: Record<string, unknown> = {}): Frame =>
  agent === undefined ? { type, data } : { type, agent, data };
const chat = () => useConversationStore.getState();
const designer = () => useDesignerConversationStore.getState();
const dev = () => useDevStore.getState();
const texts = (messages: Message[]) =>
  messages.flatMap((msg) => msg.blocks.flatMap((b) => (b.type === "text" ? [b.content] : [])));
const stored = (id: string, content: string) => ({
  id,
  role: "assistant",
  agent: "main",
  content,
  created_at: "2025-01-01T00:00:00Z",
});

/** The Engine's snapshot of `id`, landed after its delay. */
function snapshotOf(id: string, extra: Record<string, unknown> = {}): void {
  dispatch(m("project_state", undefined, { project: { id }, ...extra }));
  vi.advanceTimersByTime(100);
}

/** What a click on a project row does, then the Engine's answer. */
function switchTo(id: string, snapshot: Record<string, unknown> = {}): void {
  windowEffects.openProject(id);
  snapshotOf(id, snapshot);
}

let sent: Frame[];

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date("2025-01-01T00:00:00Z"));
  resetEngineState();
  sent = [];
  setCurrentSocket(recordingSocket(sent));
  useProjectStore.getState().setSelectedProject("A");
  snapshotOf("A");
});
afterEach(() => {
  setCurrentSocket(null);
  vi.useRealTimers();
});

interface LeftBehind {
  name: string;
  /** Started in A. */
  inA: Frame[];
  /** B's own state, after the switch. */
  inB: Frame[];
  /** The timer A left behind runs this long (0: none). */
  timerMs: number;
  check: () => void;
}

const devWork: Frame[] = [
  m("phase_change", undefined, { phase: "development", milestone: 1 }),
  m("tool_call_start", "dev", { call_id: "b-read", tool_name: "read_file", label: "Read b.md" }),
];
const bHasItsDevWork = () => {
  expect(dev().devPhaseActive).toBe(true);
  expect(dev().devActivities.map((a) => a.label)).toEqual(["Read b.md"]);
};

describe.each<LeftBehind>([
  {
    name: "a completed developer run's clear timer",
    inA: [
      m("dev_status", "dev", { status: "dev_starting" }),
      m("dev_status", "dev", { status: "dev_complete" }),
    ],
    inB: devWork,
    timerMs: 3000,
    check: bHasItsDevWork,
  },
  {
    name: "a cancelled developer run's clear timer",
    inA: [
      m("dev_status", "dev", { status: "dev_starting" }),
      m("dev_status", "dev", { status: "dev_cancelled" }),
    ],
    inB: devWork,
    timerMs: 2000,
    check: bHasItsDevWork,
  },
  {
    name: "the developer compaction's hold",
    inA: [
      m("compact_started", undefined, { target: "dev", compact_id: "a-c" }),
      m("compact_done", undefined, { target: "dev", compact_id: "a-c" }),
    ],
    inB: [m("compact_started", undefined, { target: "dev", compact_id: "b-c" })],
    timerMs: 2300,
    check: () => expect(dev().devCompaction).toMatchObject({ compactId: "b-c", done: false }),
  },
  {
    name: "the main chat compaction's hold",
    inA: [
      m("compact_started", undefined, { target: "main", compact_id: "a-c" }),
      m("compact_done", undefined, { target: "main", compact_id: "a-c", checkpoint_index: 2 }),
    ],
    inB: [m("compact_started", undefined, { target: "main", compact_id: "b-c" })],
    timerMs: 2300,
    check: () => {
      expect(chat().compaction).not.toBeNull();
      expect(chat().compacts).toEqual([]);
    },
  },
  {
    name: "a live developer question",
    inA: [
      m("tool_call_content_delta", "dev", {
        call_id: "qa",
        tool_name: "ask_questions",
        live: true,
        delta: '{"questions":[{"id":"q1","type":"text","question":"Name?"}]',
      }),
    ],
    inB: [
      m("questions_open", "dev", {
        target: "dev",
        batch_id: "b1",
        questions: [{ id: "q1", type: "text", question: "Colour?" }],
      }),
    ],
    timerMs: 0,
    check: () => expect(dev().streamEvents.map((e) => e.id)).toEqual(["q-b1"]),
  },
  {
    name: "a designer take-back",
    inA: [m("agent_start", "designer"), m("token", "designer", { text: "A's answer" })],
    inB: [m("agent_start", "designer"), m("token", "designer", { text: "B's answer" })],
    timerMs: 0,
    check: () => expect(texts(designer().messages)).toEqual(["B's answer"]),
  },
])("$name", ({ inA, inB, timerMs, check, name }) => {
  // Before the timer, while it runs (it fires once B's snapshot and work are in) and after it
  // fired in A.
  const moments = timerMs === 0 ? [0] : [0, timerMs - 150, timerMs + 1];
  it.each(moments)("does not reach B when the switch comes %i ms in", (moment) => {
    for (const frame of inA) dispatch(frame);
    if (name === "a designer take-back") sendCancel("designer", "a-message");
    vi.advanceTimersByTime(moment);
    switchTo("B");
    for (const frame of inB) dispatch(frame);
    vi.advanceTimersByTime(timerMs + 1000);
    check();
  });

  it("does not reach a new snapshot of the same project either", () => {
    for (const frame of inA) dispatch(frame);
    if (name === "a designer take-back") sendCancel("designer", "a-message");
    snapshotOf("A");
    for (const frame of inB) dispatch(frame);
    vi.advanceTimersByTime(timerMs + 1000);
    check();
  });
});

describe("what a project holds goes with it", () => {
  it("A's own chat and plan come back with its snapshot when A is selected again", () => {
    const a = {
      messages: [stored("a1", "A's chat")],
      steps: [{ milestone: 1, step_number: 1, title: "A's step" }],
    };
    snapshotOf("A", a);
    switchTo("B", { messages: [stored("b1", "B's chat")] });
    expect(texts(chat().messages)).toEqual(["B's chat"]);
    expect(useLifecycleStore.getState().steps).toEqual([]);
    switchTo("A", a);
    expect(texts(chat().messages)).toEqual(["A's chat"]);
    expect(useLifecycleStore.getState().steps.map((step) => step.title)).toEqual(["A's step"]);
  });

  it("B's Background Tasks list does not show A's task, and a restart keeps one stream row", () => {
    dispatch(
      m("background_task_started", undefined, { id: "t1", kind: "server", title: "Dev server" }),
    );
    dispatch(
      m("background_task_started", undefined, { id: "t1", kind: "server", title: "Dev server" }),
    );
    dispatch(m("background_task_complete", undefined, { id: "t1", status: "done" }));
    expect(dev().streamEvents).toMatchObject([{ id: "t1", status: "done" }]);
    dispatch(
      m("background_task_started", undefined, { id: "t2", kind: "server", title: "Watcher" }),
    );
    expect(useBackgroundTaskStore.getState().pendingCount()).toBe(1);
    switchTo("B");
    expect(useBackgroundTaskStore.getState().tasks).toEqual([]);
    expect(useBackgroundTaskStore.getState().pendingCount()).toBe(0);
  });

  it("the status bar's deployed address goes with its project while the Engine is down", () => {
    snapshotOf("A", { last_deploy: { name: "shop", url: "https://shop.example" } });
    expect(useDeployStore.getState().lastDeploy?.url).toBe("https://shop.example");
    // No snapshot answers the switch.
    windowEffects.openProject("B");
    expect(useDeployStore.getState().lastDeploy).toBeNull();
  });

  it("a new project's configuration and secrets start empty", async () => {
    const { api } = await import("../platform/api");
    vi.spyOn(api, "createProject").mockResolvedValue({ id: "C", name: "New", path: "/c" } as never);
    useConfigStore.getState().setState({ theme: "dark" }, { theme: { type: "text" } });
    useSecretsStore.getState().setState({ KEY: "a-secret" }, { KEY: { type: "text" } });
    const { createAndOpenProject } = await import("../platform/projectDialogStore");
    await createAndOpenProject("New", "", "/c");
    expect(useProjectStore.getState().selectedProjectId).toBe("C");
    expect(useConfigStore.getState().values).toEqual({});
    expect(useSecretsStore.getState().values).toEqual({});
  });

  it("a preview's give-up timer belongs to its request: an earlier one does not end a later one", () => {
    const summary = useDevSummaryStore.getState();
    summary.requestPreview("src/a.ts");
    dispatch(m("dev_file_read_result", undefined, { path: "src/a.ts", content: "first" }));
    vi.advanceTimersByTime(10_000);
    summary.requestPreview("src/a.ts");
    vi.advanceTimersByTime(6000);
    expect(useDevSummaryStore.getState().previewLoadingPath).toBe("src/a.ts");
    dispatch(m("dev_file_read_result", undefined, { path: "src/a.ts", content: "second" }));
    expect(useDevSummaryStore.getState().preview?.content).toBe("second");
  });
});

describe("a snapshot and what arrives while it lands", () => {
  it.each([
    { name: "an empty chat", before: () => undefined },
    {
      name: "a snapshot still landing",
      before: () => dispatch(m("project_state", undefined, { project: { id: "A" } })),
    },
  ])("a request gate in $name becomes a message with its buttons", ({ before }) => {
    before();
    dispatch(m("request_gate", undefined, { request_id: "g1", request_type: "request_step" }));
    vi.advanceTimersByTime(100);
    const gates = chat().messages.flatMap((msg) =>
      msg.blocks.filter((b) => b.type === "request_gate"),
    );
    expect(gates).toMatchObject([{ requestId: "g1", status: "pending" }]);
    expect(chat().inputDisabled).toBe(true);
  });

  it("a live gate the snapshot also lists is shown once", () => {
    dispatch(
      m("project_state", undefined, {
        project: { id: "A" },
        messages: [stored("m1", "Hello")],
        pending_requests: [{ id: "g1", type: "request_step", data: "{}", created_at: "" }],
      }),
    );
    dispatch(m("request_gate", undefined, { request_id: "g1", request_type: "request_step" }));
    vi.advanceTimersByTime(100);
    expect(chat().messages.map((msg) => msg.id)).toEqual(["m1", "req-gate-g1"]);
  });

  it("live step changes made while the snapshot's plan waits are kept over it", () => {
    dispatch(
      m("project_state", undefined, {
        project: { id: "A" },
        steps: [
          { milestone: 1, step_number: 1, title: "Skeleton", status: "pending" },
          { milestone: 1, step_number: 2, title: "Styles", status: "pending" },
        ],
      }),
    );
    dispatch(
      m("step_update", undefined, {
        milestone: 1,
        step_number: 1,
        status: "in_progress",
        progress: 40,
      }),
    );
    dispatch(m("step_removed", undefined, { milestone: 1, step_number: 2 }));
    dispatch(m("step_update", undefined, { milestone: 1, step_number: 3, title: "Deploy" }));
    vi.advanceTimersByTime(100);
    expect(
      useLifecycleStore.getState().steps.map(({ step_number, title, status, progress }) => ({
        step_number,
        title,
        status,
        progress,
      })),
    ).toEqual([
      { step_number: 1, title: "Skeleton", status: "in_progress", progress: 40 },
      { step_number: 3, title: "Deploy", status: "pending", progress: 0 },
    ]);
  });
});

describe("the designer composer's take-back", () => {
  it("an answered message is never put back by a later stop", async () => {
    const { resetDesignerComposer, useDesignerComposerStore } =
      await import("../workspace/canvas/designerComposerStore");
    const { useConnectionStore } = await import("./connectionStore");
    resetDesignerComposer();
    useAuthStore.setState({ user: { id: "u", email: "demo@norb.test" } as never });
    useConnectionStore.setState({ connected: true });
    const composer = () => useDesignerComposerStore.getState();
    composer().loadProject("A");
    composer().editorChanged("make it blue");
    expect(await composer().send()).toBe(true);
    dispatch(m("agent_start", "designer"));
    dispatch(m("token", "designer", { text: "Done." }));
    dispatch(m("agent_done", "designer"));
    // The next answer, one the Engine started on its own, stopped at once.
    dispatch(m("agent_start", "designer"));
    composer().stop();
    expect(composer().text).toBe("");
    expect(texts(designer().messages)).toContain("make it blue");
    expect(sent.filter((f) => f.type === "cancel")).toEqual([
      { type: "cancel", data: { agent: "designer" } },
    ]);
  });
});

describe("find", () => {
  const page = (from: number, count: number) =>
    Array.from({ length: count }, (_, i) => stored(`m${from + i}`, `message ${from + i}`));

  function findWithHit() {
    snapshotOf("A", { messages: page(100, 5), has_more: true });
    useFindStore.getState().openFind("main");
    useFindStore.getState().setQuery("old");
    useFindStore
      .getState()
      .setResults("old", "main", [{ id: "m1", role: "user", agent: "main", snippet: "old" }]);
  }

  it.each([
    { name: "closing the bar", end: () => closeFindBar() },
    { name: "switching project", end: () => switchTo("B") },
  ])("$name during a jump stops its paging and clears the loading state", async ({ end }) => {
    findWithHit();
    const jump = jumpToResult(0);
    expect(useFindStore.getState().jumping).toBe(true);
    end();
    await jump;
    expect(useFindStore.getState().jumping).toBe(false);
    vi.advanceTimersByTime(10_000);
    await Promise.resolve();
    expect(sent.filter((f) => f.type === "load_more_messages")).toHaveLength(1);
  });

  it("a second jump takes over, and an overlapping page adds no message twice", async () => {
    findWithHit();
    const first = jumpToResult(0);
    const second = jumpToResult(0);
    await first;
    // Both asked from the same oldest message; both pages come back.
    for (let i = 0; i < 2; i += 1) {
      dispatch(m("more_messages", undefined, { messages: page(50, 50), has_more: true }));
    }
    vi.advanceTimersByTime(100);
    const ids = chat().messages.map((msg) => msg.id);
    expect(new Set(ids).size).toBe(ids.length);
    expect(useFindStore.getState().jumping).toBe(true);
    closeFindBar();
    await second;
    expect(useFindStore.getState().jumping).toBe(false);
  });
});

describe("the account", () => {
  it("a support list that answers after sign-out does not refill the sidebar", async () => {
    useAuthStore.setState({ user: { id: "u1", email: "a@norb.test" } as never });
    let answer: (value: { chats: unknown[] }) => void = () => undefined;
    vi.spyOn(supportApi, "listChats").mockReturnValue(
      new Promise((resolve) => (answer = resolve)) as never,
    );
    const load = useSupportStore.getState().loadChatsFromServer();
    useAuthStore.getState().clearAuth();
    answer({ chats: [{ id: "c1", label: "Old account's chat", status: "open" }] });
    await load;
    expect(useSupportStore.getState().chats).toEqual([]);
  });
});
