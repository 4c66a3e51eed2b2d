import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useConversationStore } from "../conversation/conversationStore";
import { useDesignerConversationStore } from "../conversation/designerConversationStore";
import type { Block, Message } from "../conversation/messageModel";
import { useQuestionBatchStore } from "../conversation/questionBatchStore";
import { useConfigStore } from "../platform/configStore";
import { useProjectStore } from "../platform/projectStore";
import { useStreamStore } from "../conversation/streamStore";
import { useUsageStore } from "../platform/usageStore";
import { useUpdateStore } from "../shell/updateStore";
import { useBackgroundTaskStore } from "../workspace/backgroundTaskStore";
import { useCanvasStore } from "../workspace/canvasStore";
import { useContextFillStore } from "../workspace/contextFillStore";
import { useDeployStore } from "../workspace/deployStore";
import { useSubagentStore } from "../workspace/subagentStore";
import { useTestLiveStore } from "../workspace/testLiveStore";
import { useDebugLogStore } from "../shell/debugLogStore";
import { useNotificationPrefsStore } from "../shell/notificationPrefsStore";
import { useTerminalStore } from "../shell/terminalStore";
import { OUTPUT_LIMIT, useDevStore } from "../workspace/devStore";
import { useDevSummaryStore } from "../workspace/devSummaryStore";
import { useLifecycleStore } from "../workspace/lifecycleStore";
import { useTestSummaryStore } from "../workspace/testSummaryStore";
import { useVersionsStore } from "../workspace/versionsStore";
import { dispatch } from "./dispatcher";
import { sendCancel, sendDesignerMessage } from "./outbound";
import { setCurrentSocket } from "./socket";
import { recordingSocket, resetEngineState } from "./testSupport";
import { setWindowEffects } from "./windowEffects";

type Msg = { type: string; agent?: string; data?: Record<string, unknown> };
type Step = Msg | { wait: number } | { check: () => void } | { act: () => void };

const m = (type: string, agent?: string, data: Record<string, unknown> = {}): Msg =>
  agent === undefined ? { type, data } : { type, agent, data };
const wait = (ms: number): Step => ({ wait: ms });
const check = (fn: () => void): Step => ({ check: fn });
const act = (fn: () => void): Step => ({ act: fn });

function run(steps: Step[]): void {
  for (const step of steps) {
    if ("type" in step) dispatch(step);
    else if ("wait" in step) vi.advanceTimersByTime(step.wait);
    else if ("check" in step) step.check();
    else step.act();
  }
}

const chat = () => useConversationStore.getState();
const designer = () => useDesignerConversationStore.getState();
const dev = () => useDevStore.getState();
const lifecycle = () => useLifecycleStore.getState();
const lastMessage = (): Message | undefined => chat().messages[chat().messages.length - 1];
const blocks = (): Block[] => lastMessage()?.blocks ?? [];
const texts = () => blocks().flatMap((b) => (b.type === "text" ? [b.content] : []));
const shimmer = (callId: string) =>
  chat()
    .messages.flatMap((msg) => msg.blocks)
    .find((b) => b.type === "shimmer_status" && b.toolCallId === callId);

let sent: unknown[];
let notifications: Array<{ title: string; body?: string; onClick?: () => void }>;
let reloads: number;
let versionsOpened: number;

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date("2025-01-01T00:00:00Z"));
  resetEngineState();
  window.location.hash = "";
  sent = [];
  notifications = [];
  reloads = 0;
  versionsOpened = 0;
  setCurrentSocket(recordingSocket(sent));
  setWindowEffects({
    postNotification: (title, body, onClick) => notifications.push({ title, body, onClick }),
    reloadWindow: () => (reloads += 1),
    openVersionsWindow: () => (versionsOpened += 1),
  });
});

afterEach(() => {
  setCurrentSocket(null);
  vi.clearAllTimers();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("main agent turns", () => {
  it.each<{ name: string; steps: Step[] }>([
    {
      name: "a typical turn streams thinking, a tool and text, then ends cleanly",
      steps: [
        m("agent_start", "main", { run_id: "r1" }),
        m("token", "main", {
          text: "plan",
          is_reasoning: true,
          model: "gemini",
          channel: "exchange",
        }),
        m("tool_call_start", "main", {
          call_id: "c1",
          tool_name: "read_file",
          label: "Reading a.ts",
        }),
        m("token", "main", { text: "Hel", run_id: "r1" }),
        m("token", "main", { text: "lo", run_id: "r1" }),
        check(() => {
          expect(blocks().map((b) => b.type)).toEqual([
            "thinking",
            "text",
            "shimmer_status",
            "text",
          ]);
          expect(chat().streamingStartedAt).toBe(Date.now());
        }),
        wait(1000),
        m("tool_call_result", "main", { call_id: "c1", label: "Read a.ts" }),
        m("agent_done", "main", { run_id: "r1" }),
        check(() => {
          expect(chat().streamingMessageId).toBeNull();
          expect(chat().inputDisabled).toBe(false);
          expect(texts()).toEqual(["", "Hello"]);
          expect(shimmer("c1")).toMatchObject({ active: false, text: "Read a.ts" });
          const thinking = blocks()[0];
          expect(thinking?.type === "thinking" && thinking.live).toBe(false);
        }),
      ],
    },
    {
      name: "a reply that produced nothing is removed when the run ends",
      steps: [
        m("agent_start", "main", { run_id: "r1" }),
        m("agent_done", "main", { run_id: "r1" }),
        check(() => expect(chat().messages).toEqual([])),
      ],
    },
    {
      name: "tokens of a cancelled run are dropped and its late end does not end the next run",
      steps: [
        m("agent_start", "main", { run_id: "r1" }),
        m("token", "main", { text: "first", run_id: "r1" }),
        act(() => sendCancel("main")),
        m("token", "main", { text: " late", run_id: "r1" }),
        m("relay_round", "main", { agent: "main", channel: "exchange", run_id: "r1" }),
        m("agent_start", "main", { run_id: "r2" }),
        m("token", "main", { text: "second", run_id: "r2" }),
        m("agent_done", "main", { run_id: "r1" }),
        check(() => {
          expect(chat().streamingMessageId).not.toBeNull();
          expect(texts()).toEqual(["second"]);
          expect(chat().messages[0]?.blocks).toEqual([{ type: "text", content: "first" }]);
          expect(sent).toContainEqual({ type: "cancel", data: { agent: "main" } });
        }),
        m("agent_done", "main", { run_id: "r2" }),
        check(() => expect(chat().streamingMessageId).toBeNull()),
      ],
    },
    {
      name: "late events of a cancelled run after the next run started neither end it nor dodge a stop",
      steps: [
        m("agent_start", "main", { run_id: "r1" }),
        act(() => sendCancel("main")),
        m("agent_start", "main", { run_id: "r2" }),
        m("token", "main", { text: "late", run_id: "r1" }),
        m("agent_done", "main", { run_id: "r1" }),
        check(() => expect(chat().streamingMessageId).not.toBeNull()),
        act(() => sendCancel("main")),
        m("token", "main", { text: "after stop", run_id: "r2" }),
        check(() => expect(texts()).toEqual([""])),
      ],
    },
    {
      name: "a snapshot forgets the cancelled runs",
      steps: [
        m("agent_start", "main", { run_id: "r1" }),
        act(() => sendCancel("main")),
        m("project_state", undefined, { messages: [] }),
        wait(71),
        m("token", "main", { text: "again", run_id: "r1" }),
        check(() => expect(texts()).toEqual(["again"])),
      ],
    },
    {
      name: "a stopped run shows its error and ends streaming",
      steps: [
        m("agent_start", "main", { run_id: "r1" }),
        m("agent_retry", "main", {
          agent: "main",
          attempt: 1,
          maxRetries: 3,
          delayMs: 500,
          error: "503",
        }),
        check(() => expect(chat().agentRetry).toMatchObject({ attempt: 1, error: "503" })),
        m("agent_stopped", "main", { agent: "main", run_id: "r1", error: "gave up" }),
        check(() => {
          expect(chat().agentRetry).toBeNull();
          expect(chat().agentStopped).toEqual({ runId: "r1", error: "gave up", at: Date.now() });
          expect(chat().streamingMessageId).toBeNull();
          expect(useDebugLogStore.getState().entries[0]).toMatchObject({
            level: "warning",
            message: 'Agent "main" retry 1/3 in 500ms: 503',
            context: "agent retry",
          });
        }),
      ],
    },
    {
      name: "the research agent's reasoning goes to the chat during review",
      steps: [
        act(() => lifecycle().setCurrentPhase("review")),
        m("agent_start", "research"),
        m("token", "research", { text: "checking gaps", is_reasoning: true }),
        m("token", "research", { text: "not shown" }),
        m("tool_call_start", "research", { call_id: "t", tool_name: "grep", label: "Searching" }),
        m("agent_done", "research"),
        check(() => {
          const thinking = blocks()[0];
          expect(lastMessage()?.agent).toBe("research");
          expect(thinking?.type === "thinking" && thinking.segments[0]).toMatchObject({
            model: "gemini",
            round: 1,
            items: [
              { kind: "reasoning", chunks: ["checking gaps"] },
              { kind: "tool", callId: "t", label: "Searching", active: true },
            ],
          });
          expect(dev().agents.research).toBeUndefined();
        }),
      ],
    },
  ])("$name", ({ steps }) => run(steps));
});

describe("tool shimmers", () => {
  const start = m("tool_call_start", "main", { call_id: "c", tool_name: "grep", label: "Grep" });
  const result = m("tool_call_result", "main", { call_id: "c", label: "Grepped", is_error: true });

  it.each<{ name: string; steps: Step[] }>([
    {
      name: "a result 100 ms after the start stays active for another 500 ms",
      steps: [
        m("agent_start", "main"),
        start,
        wait(100),
        result,
        wait(499),
        check(() => expect(shimmer("c")).toMatchObject({ active: true })),
        wait(1),
        check(() => expect(shimmer("c")).toMatchObject({ active: false, isError: true })),
      ],
    },
    {
      name: "a result after a second settles at once",
      steps: [
        m("agent_start", "main"),
        start,
        wait(1000),
        result,
        check(() => expect(shimmer("c")).toMatchObject({ active: false, text: "Grepped" })),
      ],
    },
    {
      name: "a result whose start was never seen settles at once",
      steps: [
        m("agent_start", "main"),
        act(() =>
          chat().addBlockToMessage(chat().streamingMessageId ?? "", {
            type: "shimmer_status",
            toolCallId: "c",
            text: "Grep",
            active: true,
          }),
        ),
        result,
        check(() => expect(shimmer("c")).toMatchObject({ active: false })),
      ],
    },
    {
      name: "a discarded call loses its shimmer",
      steps: [
        m("agent_start", "main"),
        start,
        m("tool_call_discard", "main", { call_id: "c" }),
        check(() => expect(shimmer("c")).toBeUndefined()),
      ],
    },
    {
      name: "a result still held back when the run ends settles as finished, not interrupted",
      steps: [
        m("agent_start", "main"),
        start,
        wait(100),
        result,
        m("agent_done", "main"),
        check(() =>
          expect(shimmer("c")).toMatchObject({ active: false, text: "Grepped", isError: true }),
        ),
        check(() => expect(shimmer("c")).not.toMatchObject({ interrupted: true })),
        wait(1000),
        check(() => expect(shimmer("c")).toMatchObject({ active: false, text: "Grepped" })),
      ],
    },
    {
      name: "an open shimmer is marked interrupted when the run ends",
      steps: [
        m("agent_start", "main"),
        start,
        m("agent_done", "main"),
        check(() => expect(shimmer("c")).toMatchObject({ active: false, interrupted: true })),
      ],
    },
  ])("$name", ({ steps }) => run(steps));
});

describe("project snapshots and history", () => {
  const stored = (id: string, content: string, extra: Record<string, unknown> = {}) => ({
    id,
    role: "assistant",
    agent: "main",
    content,
    created_at: `2024-01-0${id.length}T00:00:00Z`,
    ...extra,
  });

  it.each<{ name: string; steps: Step[] }>([
    {
      // The previous project's reply may still stream into the window until the Engine has
      // switched; the snapshot is the whole truth and a running turn comes back in its replay.
      name: "a reply still streaming from before the snapshot ends with it",
      steps: [
        m("agent_start", "main", { run_id: "old-run" }),
        m("token", "main", { token: "from the old project", channel: "final" }),
        check(() => expect(chat().streamingMessageId).not.toBeNull()),
        m("project_state", undefined, { project: { id: "p2" }, messages: [] }),
        wait(71),
        check(() => {
          expect(chat().streamingMessageId).toBeNull();
          expect(chat().messages).toEqual([]);
        }),
      ],
    },
    {
      name: "messages land after 71 ms and a pending request becomes a gate message",
      steps: [
        m("project_state", undefined, {
          project: { id: "p1" },
          messages: [stored("a", "hello", { reverted_timeline: 1 })],
          pending_requests: [
            { id: "q1", type: "request_step", data: '{"steps":[]}', created_at: "t" },
          ],
          has_more: true,
        }),
        check(() => {
          expect(chat().initialLoading).toBe(true);
          expect(chat().messages).toEqual([]);
        }),
        wait(71),
        check(() => {
          expect(chat().initialLoading).toBe(false);
          expect(chat().hasMoreMessages).toBe(true);
          expect(chat().inputDisabled).toBe(true);
          expect(chat().messages).toEqual([
            {
              id: "a",
              role: "assistant",
              agent: "main",
              blocks: [{ type: "text", content: "hello" }],
              createdAt: "2024-01-01T00:00:00Z",
              revertedTimeline: true,
            },
            {
              id: "req-gate-q1",
              role: "assistant",
              agent: "main",
              blocks: [
                {
                  type: "request_gate",
                  requestId: "q1",
                  requestType: "request_step",
                  displayData: { steps: [] },
                  status: "pending",
                },
              ],
              createdAt: "t",
            },
          ]);
          expect(useDevSummaryStore.getState().projectId).toBe("p1");
          expect(useTerminalStore.getState().projectId).toBe("p1");
        }),
      ],
    },
    {
      name: "a stored settings write that changed nothing leaves no row",
      steps: [
        m("project_state", undefined, {
          messages: [
            stored("a", "hello"),
            stored(
              "b",
              JSON.stringify([
                { type: "config_diff", agent: "dev", diff: { adds: [], changes: [], removes: [] } },
              ]),
              { agent: "dev" },
            ),
            stored(
              "c",
              JSON.stringify([
                {
                  type: "secrets_diff",
                  agent: "dev",
                  diff: { adds: [{ op: "add", key: "K", label: "K", type: "text" }] },
                },
              ]),
              { agent: "dev" },
            ),
          ],
        }),
        wait(71),
        check(() => expect(chat().messages.map((message) => message.id)).toEqual(["a", "c"])),
      ],
    },
    {
      name: "a pending request that the replay also gates produces one gate",
      steps: [
        m("project_state", undefined, {
          messages: [stored("a", "hi")],
          pending_requests: [{ id: "q1", type: "x", data: "not json", created_at: "t" }],
          replay_events: [
            "not an event",
            m("request_gate", "main", { request_id: "q1", request_type: "x" }),
            m("no_such_event"),
          ],
        }),
        act(() => vi.spyOn(console, "error").mockImplementation(() => undefined)),
        wait(71),
        check(() => {
          expect(console.error).toHaveBeenCalledWith(
            "[ws] Replay dispatch error",
            "not an event",
            expect.any(TypeError),
          );
          const gates = chat().messages.flatMap((msg) =>
            msg.blocks.filter((b) => b.type === "request_gate"),
          );
          expect(gates).toHaveLength(1);
          expect(chat().messages.map((msg) => msg.id)).toEqual(["a"]);
          expect(chat().inputDisabled).toBe(true);
        }),
      ],
    },
    {
      name: "the snapshot's steps install after the loading state, sidebar tab mapped",
      steps: [
        m("project_state", undefined, {
          current_phase: "development",
          current_milestone: 0,
          steps: [{ milestone: 1, step_number: 1, title: "Setup", progress: 1 }],
          testing_steps: [{ milestone: 1, step_number: 1, test_number: 1, checklist: "bad" }],
          right_sidebar_tab: "steps",
          dev_dock: { running: true, step_number: 4, step_title: "API", status: "step_starting" },
        }),
        check(() => {
          expect(lifecycle().rewriteState).toBe("loading");
          expect(lifecycle().steps).toEqual([]);
          expect(lifecycle().currentMilestone).toBe(1);
          expect(lifecycle().rightSidebarTab).toBe("milestones");
          expect(lifecycle().testingSteps[0]).toMatchObject({ status: "pending", checklist: [] });
          expect(dev()).toMatchObject({
            devPhaseActive: true,
            devAgentRunning: true,
            devStepNumber: 4,
            devStepTitle: "API",
            devStatus: "step_starting",
            devSpanStartedAt: Date.now(),
          });
        }),
        wait(71),
        check(() => {
          expect(lifecycle().rewriteState).toBe("idle");
          expect(lifecycle().steps).toMatchObject([{ title: "Setup", progress: 1 }]);
          expect(lifecycle().newStepIds.size).toBe(0);
        }),
      ],
    },
    {
      name: "two quick project switches show only the second project's plan and chat",
      steps: [
        act(() => useProjectStore.getState().setSelectedProject("p1")),
        m("project_state", undefined, {
          project: { id: "p1" },
          messages: [stored("a", "first project")],
          steps: [{ milestone: 1, step_number: 1, title: "First plan" }],
        }),
        wait(30),
        act(() => {
          chat().clear();
          lifecycle().clear();
          useProjectStore.getState().setSelectedProject("p2");
        }),
        m("project_state", undefined, { project: { id: "p2" }, messages: [] }),
        wait(200),
        check(() => {
          expect(lifecycle().steps).toEqual([]);
          expect(chat().messages).toEqual([]);
        }),
      ],
    },
    {
      name: "a project switch before the snapshot lands drops it",
      steps: [
        act(() => useProjectStore.getState().setSelectedProject("p1")),
        m("project_state", undefined, {
          project: { id: "p1" },
          messages: [stored("a", "first project")],
          steps: [{ milestone: 1, step_number: 1, title: "First plan" }],
        }),
        act(() => {
          chat().clear();
          lifecycle().clear();
          useProjectStore.getState().setSelectedProject("p2");
        }),
        wait(200),
        check(() => {
          expect(lifecycle().steps).toEqual([]);
          expect(chat().messages).toEqual([]);
        }),
      ],
    },
    {
      name: "after a reconnect an empty preview state ends a planner left running",
      steps: [
        m("agent_start", "planner"),
        m("token", "planner", { text: "half a plan" }),
        m("planner_run", undefined, { run_id: "r1", cancelable: true }),
        m("ux_planning_stage", undefined, { stage: 1, total: 3, label: "Screens" }),
        wait(50),
        m("project_state", undefined, { preview_state: {} }),
        wait(50),
        check(() =>
          expect(dev()).toMatchObject({
            agents: {},
            plannerRun: null,
            plannerRetry: null,
            uxStage: null,
          }),
        ),
      ],
    },
    {
      name: "a snapshot's sidebar tab 'timeline' selects versions",
      steps: [
        m("project_state", undefined, { right_sidebar_tab: "timeline" }),
        check(() => expect(lifecycle().rightSidebarTab).toBe("versions")),
      ],
    },
    {
      name: "designer messages take the designer as their agent and land at once",
      steps: [
        m("project_state", undefined, {
          designer_messages: [{ id: "d", role: "assistant", content: "[]", created_at: "t" }],
          designer_busy: true,
        }),
        check(() => {
          expect(designer().messages).toEqual([
            { id: "d", role: "assistant", agent: "designer", blocks: [], createdAt: "t" },
          ]);
          expect(designer().inputDisabled).toBe(true);
        }),
      ],
    },
    {
      name: "an older page is prepended after 71 ms",
      steps: [
        act(() => chat().setMessages([{ id: "b", role: "user", blocks: [], createdAt: "t2" }])),
        act(() => chat().setLoadingMoreMessages(true)),
        m("more_messages", undefined, { messages: [stored("a", "older")], has_more: false }),
        wait(70),
        check(() => expect(chat().messages).toHaveLength(1)),
        wait(1),
        check(() => {
          expect(chat().messages.map((msg) => msg.id)).toEqual(["a", "b"]);
          expect(chat().loadingMoreMessages).toBe(false);
        }),
      ],
    },
    {
      name: "a finished compaction keeps the tail and adds its checkpoint after 2300 ms",
      steps: [
        act(() =>
          chat().setMessages(
            ["a", "b", "c"].map((id) => ({ id, role: "user" as const, blocks: [], createdAt: id })),
          ),
        ),
        m("compact_started", undefined, { target: "main", compact_id: "k1" }),
        check(() => expect(chat().compaction).toMatchObject({ compactId: "k1", targetPct: 70 })),
        m("compact_done", undefined, {
          target: "main",
          compact_id: "k1",
          checkpoint_index: 1,
          tail_kept: 1,
          covers_count: 2,
        }),
        check(() => {
          expect(chat().messages.map((msg) => msg.id)).toEqual(["c"]);
          expect(chat().compaction).toMatchObject({ done: true });
        }),
        wait(2300),
        check(() => {
          expect(chat().compaction).toBeNull();
          expect(chat().compacts).toEqual([{ id: "k1", parentId: null, coversCount: 2, depth: 1 }]);
        }),
      ],
    },
  ])("$name", ({ steps }) => run(steps));
});

describe("developer agent", () => {
  it.each<{ name: string; steps: Step[] }>([
    {
      name: "long command output keeps its end and counts every character it printed",
      steps: [
        m("agent_start", "dev", { run_id: "d1" }),
        m("tool_call_start", "dev", {
          call_id: "big",
          tool_name: "run_command",
          label: "Running npm run build",
        }),
        ...Array.from({ length: 8 }, (_, i) =>
          m("command_output", "dev", { call_id: "big", chunk: String(i).repeat(OUTPUT_LIMIT / 4) }),
        ),
        check(() => {
          const total = 2 * OUTPUT_LIMIT;
          const [row] = dev().streamEvents;
          expect(row).toMatchObject({ kind: "terminal", outputLength: total });
          expect(row?.kind === "terminal" && row.output.endsWith("7")).toBe(true);
          expect(row?.kind === "terminal" && row.output.length).toBeLessThan(total);
          expect(dev().devTerminalSessions[0]?.outputLength).toBe(total);
        }),
      ],
    },
    {
      name: "a Bash call becomes an activity, a terminal session and a stream row",
      steps: [
        m("agent_start", "dev", { run_id: "d1" }),
        m("tool_call_start", "dev", {
          call_id: "b1",
          tool_name: "run_command",
          label: "Running npm test",
          command_info: { command: "npm test", timeout_s: 60 },
        }),
        m("command_output", "dev", { call_id: "b1", chunk: "ok\n" }),
        wait(250),
        m("tool_call_result", "dev", { call_id: "b1", tool_meta: { kind: "bash", stdout: "x" } }),
        check(() => {
          expect(dev().devActivities).toMatchObject([
            { toolName: "Bash", label: "Running npm test", status: "done", duration: 250 },
          ]);
          expect(dev().devTerminalSessions).toMatchObject([
            { id: "b1", command: "npm test", output: "ok\n", exitCode: 0 },
          ]);
          expect(dev().quarvelSessions).toMatchObject([
            { id: "b1", agent: "dev", command: "npm test", timeoutS: 60, exitCode: 0 },
          ]);
          expect(dev().streamEvents).toMatchObject([
            {
              kind: "terminal",
              command: "npm test",
              timeoutS: 60,
              status: "done",
              exitCode: 0,
              output: "ok\n",
              durationMs: 250,
            },
          ]);
          expect(useTerminalStore.getState().byProject).toEqual({});
        }),
        wait(500),
        check(() => expect(dev().devActiveTab).toBe("shell")),
      ],
    },
    {
      name: "a Write streamed live keeps its streamed text when the result arrives",
      steps: [
        m("agent_start", "dev"),
        m("tool_call_content_delta", "dev", {
          call_id: "w",
          live: true,
          started: true,
          file_path: "src/app.ts",
        }),
        m("tool_call_content_delta", "dev", { call_id: "w", live: true, delta: "const a = 1;" }),
        m("tool_call_start", "dev", {
          call_id: "w",
          tool_name: "create_file",
          label: "Writing src/app.ts",
        }),
        m("tool_call_result", "dev", {
          call_id: "w",
          tool_meta: { kind: "write", filePath: "src/app.ts", lineCount: 1, preview: ["x"] },
        }),
        check(() => {
          expect(dev().devCodeContent).toBe("const a = 1;");
          expect(dev().devCurrentFile).toEqual({ name: "src/app.ts", language: "typescript" });
          expect(dev().streamEvents).toMatchObject([
            { kind: "code", id: "w", status: "done", writing: false, content: "const a = 1;" },
          ]);
          expect(useDevSummaryStore.getState().files).toMatchObject([
            { path: "src/app.ts", name: "app.ts", added: 1, status: "added", agent: "dev" },
          ]);
        }),
      ],
    },
    {
      name: "a Write without streaming shows the synthesised preview",
      steps: [
        m("agent_start", "dev"),
        m("tool_call_start", "dev", {
          call_id: "w",
          tool_name: "create_file",
          label: "Writing x.py",
          file_path: "x.py",
        }),
        m("tool_call_result", "dev", {
          call_id: "w",
          tool_meta: { kind: "write", filePath: "x.py", lineCount: 7, preview: ["a", "b"] },
        }),
        check(() => {
          expect(dev().devCurrentFile).toEqual({ name: "x.py", language: "python" });
          expect(dev().devCodeContent).toBe("// x.py\n// 7 lines written\n\na\nb\n// ...");
          expect(dev().devCodeStreaming).toBe(false);
        }),
      ],
    },
    {
      name: "a completed run clears the workspace after 3000 ms",
      steps: [
        m("dev_status", undefined, { status: "dev_starting" }),
        m("dev_status", undefined, { status: "step_starting", step_number: 2, step_title: "UI" }),
        m("dev_status", undefined, { status: "dev_complete" }),
        wait(2999),
        check(() => expect(dev().devStepNumber).toBe(2)),
        wait(1),
        check(() => expect(dev().devStepNumber).toBeNull()),
      ],
    },
    {
      name: "a run that starts again within 3000 ms keeps the workspace",
      steps: [
        m("dev_status", undefined, { status: "step_starting", step_number: 2 }),
        m("dev_status", undefined, { status: "dev_complete" }),
        wait(1000),
        m("dev_status", undefined, { status: "dev_starting" }),
        wait(5000),
        check(() => {
          expect(dev().devStepNumber).toBe(2);
          expect(dev().devAgentRunning).toBe(true);
        }),
      ],
    },
    {
      name: "a cancelled run clears the workspace after 2000 ms",
      steps: [
        m("dev_status", undefined, { status: "step_starting", step_number: 2 }),
        m("dev_status", undefined, { status: "dev_cancelled" }),
        wait(2000),
        check(() => expect(dev().devStatus).toBeNull()),
      ],
    },
    {
      name: "questions_open re-keys the live question row instead of adding one",
      steps: [
        m("agent_start", "dev"),
        m("tool_call_content_delta", "dev", {
          call_id: "q",
          tool_name: "ask_questions",
          live: true,
          delta: '{"blocking": true, "questions": [{"type":"text","question":"Port?"}',
        }),
        check(() => {
          expect(useQuestionBatchStore.getState().devBatches).toMatchObject([
            { batchId: "live-q", status: "streaming", blocking: true },
          ]);
          expect(dev().streamEvents.map((e) => e.id)).toEqual(["q-live-q"]);
        }),
        m("questions_open", undefined, {
          target: "dev",
          batch_id: "b1",
          blocking: true,
          questions: [{ id: "x", type: "text", question: "Port?" }],
        }),
        check(() => {
          expect(dev().streamEvents).toMatchObject([
            { kind: "question", id: "q-b1", batchId: "b1", blocking: true },
          ]);
          expect(useQuestionBatchStore.getState().devBatches).toMatchObject([
            { batchId: "b1", status: "pending" },
          ]);
        }),
        wait(500),
        check(() => expect(dev().devActiveTab).toBe("questions")),
        m("token", "dev", { text: "more thinking" }),
        wait(500),
        check(() => expect(dev().devActiveTab).toBe("questions")),
        m("questions_answered", "dev", { batch_id: "b1", answers: {} }),
        check(() => expect(dev().streamEvents[0]).toMatchObject({ status: "answered" })),
      ],
    },
    {
      name: "the finished developer step is announced when the main agent ends",
      steps: [
        act(() => useProjectStore.getState().setSelectedProject("p1")),
        m("dev_status", undefined, {
          status: "step_starting",
          step_number: 3,
          step_title: "Login",
        }),
        m("dev_status", undefined, { status: "dev_complete" }),
        m("agent_start", "main"),
        m("token", "main", { text: "All done." }),
        m("agent_done", "main"),
        check(() => {
          expect(notifications).toMatchObject([
            { title: "Developer Agent finished", body: "Step 3: Login complete\nAll done." },
          ]);
        }),
        m("agent_start", "main"),
        m("token", "main", { text: "Anything else?" }),
        m("agent_done", "main"),
        check(() => expect(notifications[1]).toMatchObject({ title: "Main Agent finished" })),
      ],
    },
    {
      name: "no notification when agent-done notifications are off",
      steps: [
        act(() => useNotificationPrefsStore.getState().set("agentDone", false)),
        m("agent_start", "main"),
        m("token", "main", { text: "Hi" }),
        m("agent_done", "main"),
        check(() => expect(notifications).toEqual([])),
      ],
    },
  ])("$name", ({ steps }) => run(steps));
});

describe("developer file writes settle in the activity stream", () => {
  const start = (toolName: string) =>
    m("tool_call_start", "dev", { call_id: "w", tool_name: toolName, label: "Writing a.ts" });
  const liveStart = m("tool_call_content_delta", "dev", {
    call_id: "w",
    live: true,
    started: true,
    file_path: "a.ts",
  });
  const result = (data: Record<string, unknown>) =>
    m("tool_call_result", "dev", { call_id: "w", tool_name: "create_file", ...data });

  it.each<{ name: string; frames: Msg[]; status: string; activity: string | null }>([
    {
      name: "a failed Write without a result record",
      frames: [start("create_file"), result({ is_error: true, label: "Write failed" })],
      status: "error",
      activity: "error",
    },
    {
      name: "a failed Edit without a result record",
      frames: [start("edit_file"), result({ tool_name: "edit_file", is_error: true })],
      status: "error",
      activity: "error",
    },
    {
      name: "a Write whose result has an empty preview",
      frames: [
        start("create_file"),
        result({ tool_meta: { kind: "write", filePath: "a.ts", lineCount: 0, preview: [] } }),
      ],
      status: "done",
      activity: "done",
    },
    {
      name: "a failed Write that was streamed live",
      frames: [liveStart, start("create_file"), result({ is_error: true })],
      status: "error",
      activity: "error",
    },
    {
      name: "a live-streamed Write whose start never arrived",
      frames: [liveStart, result({})],
      status: "done",
      activity: null,
    },
  ])("$name leaves streaming", ({ frames, status, activity }) => {
    run([m("agent_start", "dev"), ...frames]);
    expect(dev().streamEvents).toMatchObject([{ kind: "code", id: "w", status, writing: false }]);
    expect(dev().devActivities.map((a) => a.status)).toEqual(activity === null ? [] : [activity]);
    expect(dev().devCodeStreaming).toBe(false);
  });
});

describe("designer chat", () => {
  it("drops designer events after a take-back until the next designer run starts", () => {
    run([
      m("agent_start", "designer"),
      m("token", "designer", { text: "Draft" }),
      act(() => sendCancel("designer", "msg-1")),
      m("token", "designer", { text: " ignored" }),
      m("tool_call_start", "designer", { call_id: "t1", tool_name: "read", label: "Read" }),
      m("agent_done", "designer"),
      m("token", "designer", { text: " late" }),
      act(() => sendDesignerMessage("Again", "msg-2")),
      m("agent_start", "designer"),
      m("token", "designer", { text: "New" }),
      check(() => {
        const all = designer().messages.flatMap((msg) =>
          msg.blocks.flatMap((b) => (b.type === "text" ? [b.content] : [])),
        );
        expect(all).toEqual(["Draft", "New"]);
        expect(designer().inputDisabled).toBe(true);
        expect(sent).toContainEqual({
          type: "cancel",
          data: { agent: "designer", delete_message_id: "msg-1" },
        });
      }),
    ]);
  });
});

describe("window-specific routing", () => {
  it.each<{ name: string; hash: string; steps: Step[] }>([
    {
      name: "rewind_done reloads the main window after 400 ms",
      hash: "",
      steps: [
        m("rewind_progress", undefined, { pct: 40 }),
        m("rewind_progress", undefined, { pct: 20 }),
        check(() =>
          expect(useVersionsStore.getState()).toMatchObject({
            overlayActive: true,
            overlayPct: 40,
          }),
        ),
        m("rewind_done"),
        wait(399),
        check(() => expect(reloads).toBe(0)),
        wait(1),
        check(() => expect(reloads).toBe(1)),
      ],
    },
    {
      name: "a snapshot arriving before the reload does not stop it",
      hash: "",
      steps: [
        m("rewind_done"),
        m("project_state", undefined, { project: { id: "p1" } }),
        wait(400),
        check(() => expect(reloads).toBe(1)),
      ],
    },
    {
      name: "a rewind_done without progress ends a pending rewind in the versions window",
      hash: "#versions",
      steps: [
        act(() => useVersionsStore.getState().beginRewind()),
        m("rewind_done"),
        check(() => expect(useVersionsStore.getState().rewindPending).toBe(false)),
      ],
    },
    {
      name: "a rewind_done without progress still reloads the main window, without an overlay",
      hash: "",
      steps: [
        m("rewind_done"),
        check(() => expect(useVersionsStore.getState().overlayActive).toBe(false)),
        wait(400),
        check(() => expect(reloads).toBe(1)),
      ],
    },
    {
      name: "rewind_done in the versions window does not reload it",
      hash: "#versions",
      steps: [
        m("rewind_progress", undefined, { pct: 40 }),
        m("rewind_done"),
        wait(1000),
        check(() => {
          expect(reloads).toBe(0);
          expect(useVersionsStore.getState().overlayActive).toBe(false);
        }),
      ],
    },
    {
      name: "the live test window does not answer terminal requests",
      hash: "#testlive",
      steps: [
        m("terminal_read_request", undefined, { request_id: "r", terminal_id: "pane-1" }),
        m("terminal_list_request", undefined, { request_id: "r" }),
        check(() => expect(sent).toEqual([])),
      ],
    },
    {
      name: "the main window answers terminal requests with the same request id",
      hash: "",
      steps: [
        m("terminal_read_request", undefined, { request_id: "r", terminal_id: "pane-9" }),
        check(() =>
          expect(sent).toEqual([
            {
              type: "terminal_read_result",
              data: {
                request_id: "r",
                found: false,
                error:
                  'No terminal instance "pane-9" in this project — call list_terminals for the current ids.',
              },
            },
          ]),
        ),
      ],
    },
    {
      name: "switch_sidebar_tab opens the versions window outside it",
      hash: "",
      steps: [
        m("switch_sidebar_tab", undefined, { tab: "timeline" }),
        m("switch_sidebar_tab", undefined, { tab: "secrets" }),
        m("switch_sidebar_tab", undefined, { tab: "config" }),
        check(() => {
          expect(versionsOpened).toBe(1);
          expect(lifecycle().rightSidebarTab).toBe("secrets");
          expect(sent).toEqual([
            { type: "update_ui_state", data: { key: "right_sidebar_tab", value: "secrets" } },
          ]);
        }),
      ],
    },
    {
      name: "switch_sidebar_tab does not reopen the versions window from inside it",
      hash: "#versions",
      steps: [
        m("switch_sidebar_tab", undefined, { tab: "versions" }),
        check(() => expect(versionsOpened).toBe(0)),
      ],
    },
  ])("$name", ({ hash, steps }) => {
    window.location.hash = hash;
    run(steps);
  });

  it.each([
    { runId: "ta:x:abc:def:1", taId: "abc:def" },
    { runId: "ta:x:abc", taId: undefined },
    { runId: "dev:x:abc:1", taId: undefined },
  ])("agent_retry for testing run $runId reports test agent $taId", ({ runId, taId }) => {
    run([
      m("ta_session_started", undefined, { agents: [{ id: "abc:def", name: "TA-1" }] }),
      m("agent_retry", undefined, {
        agent: "testing",
        run_id: runId,
        attempt: 2,
        maxRetries: 5,
        error: "timeout",
      }),
    ]);
    const agent = useTestSummaryStore.getState().agents[0];
    if (taId === undefined) expect(agent?.retry).toBeUndefined();
    else expect(agent?.retry).toMatchObject({ attempt: 2, maxRetries: 5, error: "timeout" });
  });
});

describe("gates and attached blocks", () => {
  it.each<{ name: string; steps: Step[] }>([
    {
      name: "a gate locks the input until it is denied",
      steps: [
        m("agent_start", "main"),
        m("request_gate", "main", { request_id: "g", request_type: "start_development" }),
        check(() => expect(chat().inputDisabled).toBe(true)),
        m("request_resolved", "main", { request_id: "g", accepted: false }),
        check(() => {
          expect(chat().inputDisabled).toBe(false);
          expect(blocks().find((b) => b.type === "request_gate")).toMatchObject({
            status: "denied",
            displayData: {},
          });
        }),
      ],
    },
    {
      name: "a block with no message to attach to is dropped",
      steps: [
        m("norb_wiki", "main", { topic: "t", title: "T", content: "c", found: true }),
        check(() => expect(chat().messages).toEqual([])),
      ],
    },
    {
      name: "a file diff replaces the loading notes placeholder",
      steps: [
        m("agent_start", "main"),
        m("tool_call_start", "main", { call_id: "n", tool_name: "update_notes", label: "Notes" }),
        m("file_diff", "main", { filename: "notes", hunks: [], added: 2, removed: 1 }),
        check(() =>
          expect(blocks().filter((b) => b.type === "diff")).toEqual([
            { type: "diff", filename: "notes", hunks: [], added: 2, removed: 1 },
          ]),
        ),
      ],
    },
    {
      name: "generated images take their media type from the extension",
      steps: [
        m("agent_start", "main"),
        m("generated_images", "main", {
          images: [
            { filename: "a.JPG", path: "p/a.JPG" },
            { filename: "b.bmp", path: "p/b.bmp" },
          ],
        }),
        check(() =>
          expect(blocks().flatMap((b) => (b.type === "image" ? [b.media_type] : []))).toEqual([
            "image/jpeg",
            "image/png",
          ]),
        ),
      ],
    },
    {
      name: "a config update with a message id becomes its own message",
      steps: [
        m("config_updated", "dev", {
          agent: "dev",
          diff: { adds: [{ op: "add", key: "a", label: "A", type: "number", new_value: 1 }] },
          values: { a: 1 },
          schema: {},
          new_message_id: "cfg",
        }),
        check(() =>
          expect(lastMessage()).toMatchObject({
            id: "cfg",
            role: "assistant",
            agent: "dev",
            blocks: [{ type: "config_diff", agent: "dev" }],
            createdAt: new Date().toISOString(),
          }),
        ),
      ],
    },
    {
      name: "an update that changed nothing leaves no trace in the chat, but its values land",
      steps: [
        m("agent_start", "main"),
        m("token", "main", { text: "Saving" }),
        m("config_updated", "dev", {
          agent: "dev",
          diff: { adds: [], changes: [], removes: [] },
          values: { a: 2 },
          schema: {},
          new_message_id: "cfg",
        }),
        m("secrets_updated", "dev", {
          agent: "dev",
          diff: { adds: [], changes: [], removes: [] },
          values: {},
          schema: {},
        }),
        check(() => {
          expect(chat().messages).toHaveLength(1);
          expect(blocks().map((b) => b.type)).toEqual(["text"]);
          expect(useConfigStore.getState().values).toEqual({ a: 2 });
        }),
      ],
    },
  ])("$name", ({ steps }) => run(steps));
});

describe("routing to the other stores", () => {
  it.each<{ name: string; hash?: string; steps: Step[] }>([
    {
      name: "planner output is buffered per frame; its error reaches the chat",
      steps: [
        m("agent_start", "planner"),
        m("token", "planner", { text: "why", is_reasoning: true }),
        m("token", "planner", { text: "plan" }),
        m("planner_run", undefined, { run_id: "p1", cancelable: true }),
        m("ux_planning_stage", undefined, { stage: 2, total: 5, label: "Flows" }),
        wait(50),
        check(() =>
          expect(dev().agents.planner).toEqual({
            activeType: "code",
            streamingContent: "plan",
            reasoningContent: "why",
            flow: [
              { kind: "reasoning", text: "why" },
              { kind: "content", text: "plan" },
            ],
            toolActivity: "",
          }),
        ),
        act(() => chat().setMessages([{ id: "u", role: "user", blocks: [], createdAt: "t" }])),
        m("planner_error", undefined, { error: "quota" }),
        check(() => {
          expect(dev()).toMatchObject({ plannerRun: null, plannerError: "quota", uxStage: null });
          expect(blocks()).toEqual([
            { type: "planner_error", error: "quota", status: "error", source: "planner" },
          ]);
        }),
      ],
    },
    {
      name: "a snapshot's preview state replaces the previews",
      steps: [
        m("project_state", undefined, {
          preview_state: {
            research: { active_type: "code", content: "c", reasoning: "", tool_activity: "Web" },
            idle: { content: "ignored" },
          },
        }),
        check(() =>
          expect(dev().agents).toEqual({
            research: {
              activeType: "code",
              streamingContent: "c",
              reasoningContent: "",
              flow: [{ kind: "content", text: "c" }],
              toolActivity: "Web",
            },
          }),
        ),
      ],
    },
    {
      name: "plan steps upsert partially and a clear starts the rewrite",
      steps: [
        m("step_update", undefined, { milestone: 1, step_number: 1, title: "A" }),
        m("step_update", undefined, { milestone: 1, step_number: 1, progress: 0.5 }),
        check(() =>
          expect(lifecycle().steps).toMatchObject([
            { title: "A", brief: null, status: "pending", progress: 0.5 },
          ]),
        ),
        m("steps_cleared"),
        check(() => expect(lifecycle().rewriteState).toBe("exiting")),
        m("phase_change", undefined, { phase: "development", milestone: 2 }),
        check(() => {
          expect(lifecycle()).toMatchObject({ currentPhase: "development", currentMilestone: 2 });
          expect(dev().devPhaseActive).toBe(true);
        }),
      ],
    },
    {
      name: "sub-agents are tracked and their streams dropped when they end",
      steps: [
        m("subagent_started", undefined, { id: "s1", parent: "main", model: "gemini-x" }),
        m("subagent_stream", undefined, {
          sub_id: "s1",
          event: { type: "token", data: { text: "looking", is_reasoning: true } },
        }),
        check(() => {
          expect(useSubagentStore.getState().running).toEqual([
            { id: "s1", parent: "main", model: "gemini-x" },
          ]);
          const entry = useStreamStore.getState().streams.s1?.[0];
          expect(entry?.kind === "reasoning" && entry.segments[0]?.model).toBe("gemini");
        }),
        m("subagent_ended", undefined, { id: "s1" }),
        check(() => {
          expect(useSubagentStore.getState().running).toEqual([]);
          expect(useStreamStore.getState().streams).toEqual({});
        }),
      ],
    },
    {
      name: "background tasks feed their store and the activity stream; absent fields keep theirs",
      steps: [
        m("background_task_started", undefined, { id: "t", kind: "research", title: "Docs" }),
        m("background_task_update", undefined, { id: "t", status: "running" }),
        m("background_task_update", undefined, { id: "t", title: "Docs v2" }),
        check(() => {
          expect(useBackgroundTaskStore.getState().tasks).toMatchObject([
            { id: "t", title: "Docs v2", status: "running" },
          ]);
          expect(dev().streamEvents).toMatchObject([
            { kind: "background", id: "t", title: "Docs v2", status: "running" },
          ]);
        }),
        m("background_task_complete", undefined, { id: "t", status: "done", file: "f.md" }),
        check(() => {
          expect(useBackgroundTaskStore.getState().tasks).toMatchObject([
            { id: "t", title: "Docs v2", status: "done", file: "f.md" },
          ]);
          expect(dev().streamEvents).toMatchObject([
            { kind: "background", id: "t", title: "Docs v2", status: "done", file: "f.md" },
          ]);
        }),
      ],
    },
    {
      name: "a background completion without a status ends the task in both places",
      steps: [
        m("background_task_started", undefined, { id: "t", kind: "research", title: "Docs" }),
        m("background_task_complete", undefined, { id: "t", output: "notes" }),
        check(() => {
          expect(useBackgroundTaskStore.getState().hasRunning()).toBe(false);
          expect(useBackgroundTaskStore.getState().tasks).toMatchObject([
            { id: "t", status: "done", output: "notes" },
          ]);
          expect(dev().streamEvents).toMatchObject([
            { kind: "background", id: "t", status: "done", output: "notes" },
          ]);
        }),
      ],
    },
    {
      name: "the test session goes to the summary, and its picture only to the live window",
      steps: [
        m("ta_session_started", undefined, { agents: [{ id: "a", name: "TA-1" }], steps: [3] }),
        m("ta_frame", undefined, { ta_id: "a", jpeg_b64: "x", w: 2, h: 1 }),
        check(() => {
          expect(useTestSummaryStore.getState()).toMatchObject({ active: true });
          expect(useTestLiveStore.getState()).toMatchObject({ seeded: false, frames: {} });
        }),
      ],
    },
    {
      name: "the live test window keeps the frames and the session",
      hash: "#testlive",
      steps: [
        m("ta_session_started", undefined, { agents: [{ id: "a", name: "TA-1" }], steps: [3] }),
        m("ta_frame", undefined, { ta_id: "a", jpeg_b64: "/9j/4AAQ", w: 2, h: 1 }),
        // Not an image: dropped, the picture before it stays.
        m("ta_frame", undefined, { ta_id: "a", jpeg_b64: "x", w: 2, h: 1 }),
        act(() => vi.advanceTimersToNextFrame()),
        check(() =>
          expect(useTestLiveStore.getState()).toMatchObject({
            seeded: true,
            stepTitle: "Step 3",
            frames: { a: { b64: "/9j/4AAQ", w: 2, h: 1 } },
          }),
        ),
      ],
    },
    {
      name: "deployments, updates, usage and context fill reach their stores",
      steps: [
        m("deploy_started", undefined, { name: "app" }),
        m("deploy_log", undefined, { name: "app", line: "built" }),
        m("deploy_done", undefined, { name: "app", url: "https://app" }),
        m("update_status", undefined, { status: "downloading", version: "9.9.9", downloaded: 1 }),
        m("usage_update", undefined, { spent: 3, latest_event: { id: "e1" } }),
        m("byok_key_rejected", undefined, { provider: "openai", label: "Key" }),
        m("context_fill", "dev", { tokens: 10, budget: 100 }),
        check(() => {
          expect(useDeployStore.getState().active).toMatchObject({
            status: "done",
            logs: ["built"],
            message: "Live",
          });
          expect(useUpdateStore.getState()).toMatchObject({ status: "downloading", downloaded: 1 });
          expect(useUsageStore.getState()).toMatchObject({
            snapshot: { spent: 3 },
            events: [{ id: "e1" }],
            keyRejected: { provider: "openai", label: "Key" },
          });
          expect(useContextFillStore.getState()).toMatchObject({ devTokens: 10, devBudget: 100 });
        }),
      ],
    },
    {
      name: "the designer's file events drive the canvas file browser",
      steps: [
        m("designer_file_edit", undefined, { path: "a.css", removed: "x", added: "y" }),
        check(() =>
          expect(useCanvasStore.getState()).toMatchObject({
            view: "quarvel",
            quarvelFileRequest: { path: "a.css" },
            quarvelDecor: { kind: "diff", path: "a.css", removed: "x", added: "y" },
          }),
        ),
        m("design_file_written", undefined, { file: "home.html" }),
        check(() =>
          expect(useCanvasStore.getState()).toMatchObject({
            view: "preview",
            selectedFile: "home.html",
            autoJumpNonce: 1,
          }),
        ),
      ],
    },
  ])("$name", ({ hash, steps }) => {
    window.location.hash = hash ?? "";
    run(steps);
  });
});

describe("unknown and malformed messages", () => {
  it("logs an unknown type and changes nothing", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const before = chat();
    dispatch({ type: "brand_new_event", data: {} });
    expect(warn).toHaveBeenCalledWith("[WS] Unhandled event type: brand_new_event");
    expect(chat()).toBe(before);
  });

  describe("malformed stored data is left out and the rest is kept", () => {
    const good = { id: "g", role: "assistant", agent: "main", content: "fine", created_at: "t" };
    const bad = (content: string) => ({ ...good, id: "b", content });
    const storedIds = () => chat().messages.map((msg) => msg.id);

    it.each<{ name: string; frames: Msg[]; check: () => void }>([
      {
        name: "a stored list entry that is not a block",
        frames: [m("project_state", undefined, { messages: [bad("[null, 3]"), good] })],
        check: () => {
          expect(storedIds()).toEqual(["b", "g"]);
          expect(chat().messages[0]?.blocks).toEqual([]);
        },
      },
      {
        name: "a thinking block without segments and a segment without items",
        frames: [
          m("project_state", undefined, {
            messages: [
              bad(
                JSON.stringify([
                  { type: "thinking" },
                  { type: "thinking", segments: [null, { model: "m", round: 1, items: [null] }] },
                  { type: "text", content: "kept" },
                ]),
              ),
            ],
          }),
        ],
        check: () =>
          expect(chat().messages[0]?.blocks).toEqual([
            {
              type: "thinking",
              segments: [{ model: "m", round: 1, items: [] }],
              live: false,
              startedAt: 0,
            },
            { type: "text", content: "kept" },
          ]),
      },
      {
        name: "an older page",
        frames: [
          m("project_state", undefined, { messages: [good] }),
          m("more_messages", undefined, { messages: [null, bad("[null]")], has_more: false }),
        ],
        check: () => expect(storedIds()).toEqual(["b", "g"]),
      },
      {
        name: "checkpoints",
        frames: [
          m("project_state", undefined, { messages: [good], compacts: [null, { id: "k" }] }),
        ],
        check: () =>
          expect(chat().compacts).toEqual([{ id: "k", parentId: null, coversCount: 0, depth: 1 }]),
      },
      {
        name: "pending requests",
        frames: [
          m("project_state", undefined, {
            messages: [good],
            pending_requests: [null, 3, { type: "request_step" }],
          }),
        ],
        check: () => {
          expect(storedIds()).toEqual(["g"]);
          expect(chat().inputDisabled).toBe(false);
        },
      },
      {
        name: "an image finishing beside a stored thinking block without segments",
        frames: [
          m("project_state", undefined, { messages: [bad('[{"type":"thinking"}]')] }),
          m("image_gen_done", "main", { block_id: "x" }),
        ],
        check: () => expect(storedIds()).toEqual(["b"]),
      },
    ])("$name", ({ frames, check: verify }) => {
      const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
      for (const frame of frames) {
        dispatch(frame);
        vi.advanceTimersByTime(71);
      }
      expect(chat().initialLoading).toBe(false);
      verify();
      expect(warn).toHaveBeenCalledTimes(1);
    });
  });

  it("rejects a message that is not an object", () => {
    expect(() => dispatch(5)).toThrow(TypeError);
  });
});
