// The developer agent's live workspace, its activity stream, and the live
// previews of the agents that do not write into a chat.
import { create } from "zustand";
import {
  appendReasoningText,
  closeLastReasoning,
  closeReasoningTool,
  patchEvent,
  seamLastReasoning,
  withLiveReasoning,
  type StreamEvent,
  type StreamEventPatch,
} from "../conversation/activityStream";
import type { TextKind, ThinkingBlock } from "../conversation/messageModel";
import {
  addSeam,
  addSegmentTool,
  appendSegmentText,
  finishThinking,
  newThinkingBlock,
  startSegment,
  updateSegmentTool,
} from "../conversation/thinking";
import { eachProjectEnd } from "../shell/scopes";
import { HISTORY_ENTRIES, newestKept, settleStream } from "./streamHistory";

export type DevTab = "code" | "shell" | "activity" | "reasoning" | "background" | "questions";

export interface CommandSession {
  id: string;
  command: string;
  output: string;
  /** Every character printed so far, also those dropped from the front of `output`. */
  outputLength?: number;
  startTime: number;
  exitCode?: number | null;
  endTime?: number;
  killed?: boolean;
  backgrounded?: boolean;
  /** Only in `quarvelSessions`: "dev" or "designer". */
  agent?: string;
  timeoutS?: number;
}

export interface DevActivity {
  id: string;
  toolName: string;
  label: string;
  timestamp: number;
  status: "active" | "done" | "error";
  duration?: number;
}

export interface RetryState {
  attempt: number;
  maxRetries: number;
  delayMs: number;
  error: string;
  detail?: string;
  at: number;
}

export interface DevCompaction {
  compactId: string;
  models: Record<string, unknown>;
  doneModels: Record<string, unknown> | null;
  targetPct: number;
  done: boolean;
}

export interface DevPaused {
  runId: string;
  cause?: string;
  reason?: string;
  attempts?: number;
}

export interface FlowPiece {
  kind: "content" | "reasoning";
  text: string;
}

export interface AgentPreview {
  activeType: string | null;
  streamingContent: string;
  reasoningContent: string;
  flow: FlowPiece[];
  toolActivity: string;
}

/** The UX planner's pass, as "Pass <stage> of <total>". */
export interface UxStage {
  stage: number;
  total: number;
  label: string;
}

export interface DevFields {
  agents: Record<string, AgentPreview>;
  devPhaseActive: boolean;
  devActiveTab: DevTab;
  devAutoSwitched: boolean;
  devCurrentFile: { name: string; language: string } | null;
  devCodeContent: string;
  devCodeStreaming: boolean;
  devTerminalSessions: CommandSession[];
  quarvelSessions: CommandSession[];
  devActivities: DevActivity[];
  devCompaction: DevCompaction | null;
  devThinking: ThinkingBlock | null;
  devStatus: string | null;
  devPaused: DevPaused | null;
  devRetry: RetryState | null;
  plannerRun: { runId: string; cancelable: boolean } | null;
  plannerError: string | null;
  plannerRetry: RetryState | null;
  uxStage: UxStage | null;
  devAgentRunning: boolean;
  devSpanStartedAt: number | null;
  devTaSessionRun: boolean;
  devStepNumber: number | null;
  devStepTitle: string | null;
  devNotesUpdated: boolean;
  streamEvents: StreamEvent[];
  /** The developer tool call in progress (display name and label). */
  devCurrentTool: { toolName: string; label: string } | null;
  /** Tool calls seen since the reasoning was last cleared. */
  devReasoningToolCount: number;
}

export interface DevActions {
  setDevPhaseActive: (active: boolean) => void;
  setDevActiveTab: (tab: DevTab, auto?: boolean) => void;
  clearDevAutoSwitched: () => void;
  setDevCurrentFile: (file: { name: string; language: string } | null) => void;
  setDevCodeContent: (text: string) => void;
  setDevCodeStreaming: (streaming: boolean) => void;
  appendDevCodeContent: (text: string) => void;
  addDevTerminalSession: (session: CommandSession) => void;
  updateDevTerminalCommand: (id: string, command: string) => void;
  appendDevTerminalOutput: (id: string, chunk: string) => void;
  endDevTerminalSession: (id: string, exitCode: number | null, killed?: boolean) => void;
  markDevTerminalBackgrounded: (id: string) => void;
  clearDevTerminalSessions: () => void;
  addQuarvelSession: (session: CommandSession) => void;
  appendQuarvelOutput: (id: string, chunk: string) => void;
  endQuarvelSession: (id: string, exitCode: number | null, killed?: boolean) => void;
  markQuarvelBackgrounded: (id: string) => void;
  clearQuarvelSessions: () => void;
  addDevActivity: (activity: DevActivity) => void;
  updateDevActivity: (id: string, fields: Partial<DevActivity>) => void;
  setDevCompaction: (compaction: DevCompaction | null) => void;
  finishDevCompaction: (doneModels: Record<string, unknown> | null) => void;
  devThinkingReset: () => void;
  devThinkingSegment: (model: string, round: number, label?: string) => void;
  devThinkingAppend: (
    model: string,
    round: number,
    kind: TextKind,
    text: string,
    label?: string,
  ) => void;
  devThinkingTool: (
    model: string,
    round: number,
    callId: string,
    label: string,
    toolName?: string,
    segLabel?: string,
  ) => void;
  devThinkingToolDone: (callId: string, label: string | undefined, isError?: boolean) => void;
  devThinkingFinish: () => void;
  devThinkingSeam: () => void;
  addDevTool: (toolName: string, label: string) => void;
  endDevTool: () => void;
  noteDevToolForReasoning: () => void;
  clearDevReasoning: () => void;
  setDevStatus: (status: string | null) => void;
  setDevPaused: (paused: DevPaused | null) => void;
  setDevRetry: (retry: RetryState | null) => void;
  setDevAgentRunning: (running: boolean) => void;
  setDevSpanStartedAt: (at: number | null) => void;
  setDevTaSessionRun: (run: boolean) => void;
  setDevStepInfo: (stepNumber: number | null, stepTitle: string | null) => void;
  setDevNotesUpdated: (updated: boolean) => void;
  pushStreamEvent: (event: StreamEvent) => void;
  updateStreamEvent: (id: string, fields: StreamEventPatch) => void;
  streamReasonAppend: (
    model: string,
    round: number,
    kind: TextKind,
    text: string,
    label?: string,
  ) => void;
  streamReasonSegment: (model: string, round: number, label?: string) => void;
  streamReasonTool: (
    model: string,
    round: number,
    callId: string,
    label: string,
    toolName?: string,
    segLabel?: string,
  ) => void;
  streamReasonToolDone: (callId: string, label: string | undefined, isError?: boolean) => void;
  streamReasonFinish: () => void;
  streamReasonSeam: () => void;
  appendStreamCodeContent: (id: string, text: string) => void;
  clearStreamEvents: () => void;
  setActiveType: (agent: string, type: string | null) => void;
  appendContent: (agent: string, text: string) => void;
  appendReasoning: (agent: string, text: string) => void;
  setToolActivity: (agent: string, label: string) => void;
  deactivateAgent: (agent: string) => void;
  clearAgent: (agent: string) => void;
  setAgents: (agents: Record<string, AgentPreview>) => void;
  setPlannerRun: (run: { runId: string; cancelable: boolean } | null) => void;
  setPlannerError: (error: string | null) => void;
  setPlannerRetry: (retry: RetryState | null) => void;
  setUxStage: (stage: UxStage | null) => void;
  clearDevState: () => void;
  clear: () => void;
}

export type DevState = DevFields & DevActions;

/** Delay before an automatic tab switch takes effect. */
export const AUTO_SWITCH_MS = 500;
/** A designer or developer command keeps only this much of its output for the file browser. */
export const QUARVEL_OUTPUT_LIMIT = 300000;

/** Live command output keeps about this many of its last characters, like the file-browser copy. */
export const OUTPUT_LIMIT = QUARVEL_OUTPUT_LIMIT;

/**
 * Drops the start of `text` once it passes the limit by a quarter, so a long stream of small
 * chunks copies the kept text once per quarter of growth rather than on every chunk.
 */
export function capOutput(text: string, limit = OUTPUT_LIMIT): string {
  return text.length > limit + (limit >> 2) ? text.slice(-limit) : text;
}

/** `list` with the entry `id` changed; an older entry stays within its bounds. */
function patchSettled(list: StreamEvent[], id: string, patch: StreamEventPatch): StreamEvent[] {
  const next = patchEvent(list, id, patch);
  return next === list
    ? list
    : settleStream(
        next,
        next.findIndex((event) => event.id === id),
      );
}

export function initialDevFields(): DevFields {
  return {
    agents: {},
    devPhaseActive: false,
    devActiveTab: "code",
    devAutoSwitched: false,
    devCurrentFile: null,
    devCodeContent: "",
    devCodeStreaming: false,
    devTerminalSessions: [],
    quarvelSessions: [],
    devActivities: [],
    devCompaction: null,
    devThinking: null,
    devStatus: null,
    devPaused: null,
    devRetry: null,
    plannerRun: null,
    plannerError: null,
    plannerRetry: null,
    uxStage: null,
    devAgentRunning: false,
    devSpanStartedAt: null,
    devTaSessionRun: false,
    devStepNumber: null,
    devStepTitle: null,
    devNotesUpdated: false,
    streamEvents: [],
    devCurrentTool: null,
    devReasoningToolCount: 0,
  };
}

function emptyPreview(): AgentPreview {
  return {
    activeType: null,
    streamingContent: "",
    reasoningContent: "",
    flow: [],
    toolActivity: "",
  };
}

/** Adds text to a flow, extending the last piece of the same kind. */
function extendFlow(flow: FlowPiece[], kind: FlowPiece["kind"], text: string): FlowPiece[] {
  const last = flow[flow.length - 1];
  if (last && last.kind === kind) return [...flow.slice(0, -1), { kind, text: last.text + text }];
  return [...flow, { kind, text }];
}

interface PreviewBuffer {
  content: string;
  reasoning: string;
  flow: FlowPiece[];
}

// Preview text arrives token by token; it is buffered and applied once per frame.
const buffers = new Map<string, PreviewBuffer>();
let flushScheduled = false;
let autoSwitchTimer: ReturnType<typeof setTimeout> | null = null;

function cancelAutoSwitch(): void {
  if (autoSwitchTimer !== null) clearTimeout(autoSwitchTimer);
  autoSwitchTimer = null;
}

/** The preview of an agent; agent names come from the Engine, so inherited keys never count. */
function previewOf(agents: Record<string, AgentPreview>, agent: string): AgentPreview | undefined {
  return Object.hasOwn(agents, agent) ? agents[agent] : undefined;
}

function mergeBuffer(entry: AgentPreview | undefined, buffer: PreviewBuffer): AgentPreview {
  const base = entry ?? emptyPreview();
  let flow = base.flow;
  for (const piece of buffer.flow) flow = extendFlow(flow, piece.kind, piece.text);
  return {
    ...base,
    streamingContent: base.streamingContent + buffer.content,
    reasoningContent: base.reasoningContent + buffer.reasoning,
    flow,
  };
}

function sessionsEnd(
  list: CommandSession[],
  id: string,
  exitCode: number | null,
  killed: boolean | undefined,
): CommandSession[] {
  const now = Date.now();
  return list.map((s) =>
    s.id === id ? { ...s, exitCode, endTime: now, killed: Boolean(killed) } : s,
  );
}

function sessionsPatch(
  list: CommandSession[],
  id: string,
  change: (session: CommandSession) => CommandSession,
): CommandSession[] {
  return list.map((s) => (s.id === id ? change(s) : s));
}

export const useDevStore = create<DevState>()((set, get) => {
  // A finished block belongs to an earlier step: the next step's reasoning opens its own.
  const changeThinking = (change: (block: ThinkingBlock) => ThinkingBlock) =>
    set((state) => ({
      devThinking: change(
        state.devThinking?.live ? state.devThinking : newThinkingBlock(Date.now()),
      ),
    }));

  const changeStream = (change: (list: StreamEvent[]) => StreamEvent[]) =>
    set((state) => {
      const streamEvents = change(state.streamEvents);
      return streamEvents === state.streamEvents ? state : { streamEvents };
    });

  const flushPreviews = () => {
    flushScheduled = false;
    if (buffers.size === 0) return;
    const pending = [...buffers.entries()];
    buffers.clear();
    set((state) => {
      let agents = state.agents;
      for (const [agent, buffer] of pending) {
        agents = { ...agents, [agent]: mergeBuffer(previewOf(agents, agent), buffer) };
      }
      return { agents };
    });
  };

  const bufferText = (agent: string, kind: FlowPiece["kind"], text: string) => {
    if (text === "") return;
    const buffer = buffers.get(agent) ?? { content: "", reasoning: "", flow: [] };
    if (kind === "content") buffer.content += text;
    else buffer.reasoning += text;
    buffer.flow = extendFlow(buffer.flow, kind, text);
    buffers.set(agent, buffer);
    if (!flushScheduled) {
      flushScheduled = true;
      if (typeof requestAnimationFrame === "function") requestAnimationFrame(flushPreviews);
      else setTimeout(flushPreviews, 16);
    }
  };

  return {
    ...initialDevFields(),

    setDevPhaseActive: (devPhaseActive) => set({ devPhaseActive }),
    setDevActiveTab: (tab, auto = false) => {
      if (!auto) {
        cancelAutoSwitch();
        set({ devActiveTab: tab, devAutoSwitched: false });
        return;
      }
      // The Questions tab waits for the user: automatic switches never leave it.
      if (get().devActiveTab === "questions") return;
      cancelAutoSwitch();
      autoSwitchTimer = setTimeout(() => {
        autoSwitchTimer = null;
        const shown = get().devActiveTab;
        if (shown === tab || shown === "questions") return;
        set({ devActiveTab: tab, devAutoSwitched: true });
      }, AUTO_SWITCH_MS);
    },
    clearDevAutoSwitched: () => set({ devAutoSwitched: false }),
    setDevCurrentFile: (devCurrentFile) => set({ devCurrentFile }),
    setDevCodeContent: (devCodeContent) => set({ devCodeContent }),
    setDevCodeStreaming: (devCodeStreaming) => set({ devCodeStreaming }),
    appendDevCodeContent: (text) => set((s) => ({ devCodeContent: s.devCodeContent + text })),

    addDevTerminalSession: (session) =>
      set((s) => ({ devTerminalSessions: [...s.devTerminalSessions, session] })),
    updateDevTerminalCommand: (id, command) =>
      set((s) => ({
        devTerminalSessions: sessionsPatch(s.devTerminalSessions, id, (x) => ({ ...x, command })),
      })),
    appendDevTerminalOutput: (id, chunk) =>
      set((s) => ({
        devTerminalSessions: sessionsPatch(s.devTerminalSessions, id, (x) => ({
          ...x,
          output: capOutput(x.output + chunk),
          outputLength: (x.outputLength ?? x.output.length) + chunk.length,
        })),
      })),
    endDevTerminalSession: (id, exitCode, killed) =>
      set((s) => ({
        devTerminalSessions: sessionsEnd(s.devTerminalSessions, id, exitCode, killed),
      })),
    markDevTerminalBackgrounded: (id) =>
      set((s) => ({
        devTerminalSessions: sessionsPatch(s.devTerminalSessions, id, (x) => ({
          ...x,
          backgrounded: true,
        })),
      })),
    clearDevTerminalSessions: () => set({ devTerminalSessions: [] }),
    addQuarvelSession: (session) =>
      set((s) => ({ quarvelSessions: [...s.quarvelSessions, session] })),
    appendQuarvelOutput: (id, chunk) =>
      set((s) => ({
        quarvelSessions: sessionsPatch(s.quarvelSessions, id, (x) => ({
          ...x,
          output: (x.output + chunk).slice(-QUARVEL_OUTPUT_LIMIT),
        })),
      })),
    endQuarvelSession: (id, exitCode, killed) =>
      set((s) => ({ quarvelSessions: sessionsEnd(s.quarvelSessions, id, exitCode, killed) })),
    markQuarvelBackgrounded: (id) =>
      set((s) => ({
        quarvelSessions: sessionsPatch(s.quarvelSessions, id, (x) => ({
          ...x,
          backgrounded: true,
        })),
      })),
    clearQuarvelSessions: () => set({ quarvelSessions: [] }),

    addDevActivity: (activity) =>
      set((s) => ({
        devActivities: newestKept([...s.devActivities, activity], HISTORY_ENTRIES, () => false),
      })),
    updateDevActivity: (id, fields) =>
      set((s) => ({
        devActivities: s.devActivities.map((a) => (a.id === id ? { ...a, ...fields } : a)),
      })),
    setDevCompaction: (devCompaction) => set({ devCompaction }),
    finishDevCompaction: (doneModels) =>
      set((s) =>
        s.devCompaction ? { devCompaction: { ...s.devCompaction, doneModels, done: true } } : s,
      ),

    devThinkingReset: () => set({ devThinking: newThinkingBlock(Date.now()) }),
    devThinkingSegment: (model, round, label) =>
      changeThinking((b) => ({ ...b, segments: startSegment(b.segments, model, round, label) })),
    devThinkingAppend: (model, round, kind, text, label) =>
      text === ""
        ? undefined
        : changeThinking((b) => ({
            ...b,
            segments: appendSegmentText(b.segments, model, round, kind, text, label),
          })),
    devThinkingTool: (model, round, callId, label, toolName, segLabel) =>
      changeThinking((b) => ({
        ...b,
        segments: addSegmentTool(b.segments, model, round, callId, label, toolName, segLabel),
      })),
    devThinkingToolDone: (callId, label, isError) =>
      set((s) => {
        if (!s.devThinking) return s;
        const segments = updateSegmentTool(s.devThinking.segments, callId, label, false, isError);
        return segments === s.devThinking.segments
          ? s
          : { devThinking: { ...s.devThinking, segments } };
      }),
    devThinkingFinish: () =>
      set((s) => (s.devThinking ? { devThinking: finishThinking(s.devThinking, Date.now()) } : s)),
    devThinkingSeam: () =>
      set((s) =>
        s.devThinking
          ? { devThinking: { ...s.devThinking, segments: addSeam(s.devThinking.segments) } }
          : s,
      ),
    addDevTool: (toolName, label) => set({ devCurrentTool: { toolName, label } }),
    endDevTool: () => set({ devCurrentTool: null }),
    noteDevToolForReasoning: () =>
      set((s) => ({ devReasoningToolCount: s.devReasoningToolCount + 1 })),
    clearDevReasoning: () => set({ devReasoningToolCount: 0, devCurrentTool: null }),

    setDevStatus: (devStatus) => set({ devStatus }),
    setDevPaused: (devPaused) => set({ devPaused }),
    setDevRetry: (devRetry) => set({ devRetry }),
    setDevAgentRunning: (devAgentRunning) => set({ devAgentRunning }),
    setDevSpanStartedAt: (devSpanStartedAt) => set({ devSpanStartedAt }),
    setDevTaSessionRun: (devTaSessionRun) => set({ devTaSessionRun }),
    setDevStepInfo: (devStepNumber, devStepTitle) => set({ devStepNumber, devStepTitle }),
    setDevNotesUpdated: (devNotesUpdated) => set({ devNotesUpdated }),

    // One row per id: an event pushed again (a background task restarted under its id) takes
    // the old row's place at the end, since updates reach only the first row of an id.
    pushStreamEvent: (event) =>
      changeStream((list) => {
        const others = list.filter((e) => e.id !== event.id);
        const before = event.kind === "reasoning" ? others : closeLastReasoning(others, Date.now());
        return settleStream([...before, event]);
      }),
    updateStreamEvent: (id, fields) => changeStream((list) => patchSettled(list, id, fields)),
    streamReasonAppend: (model, round, kind, text, label) =>
      changeStream((list) =>
        appendReasoningText(list, Date.now(), model, round, kind, text, label),
      ),
    streamReasonSegment: (model, round, label) =>
      changeStream((list) =>
        withLiveReasoning(list, Date.now(), (segments) =>
          startSegment(segments, model, round, label),
        ),
      ),
    streamReasonTool: (model, round, callId, label, toolName, segLabel) =>
      changeStream((list) =>
        withLiveReasoning(list, Date.now(), (segments) =>
          addSegmentTool(segments, model, round, callId, label, toolName, segLabel),
        ),
      ),
    streamReasonToolDone: (callId, label, isError) =>
      changeStream((list) => closeReasoningTool(list, callId, label, isError)),
    streamReasonFinish: () => changeStream((list) => closeLastReasoning(list, Date.now())),
    streamReasonSeam: () => changeStream((list) => seamLastReasoning(list)),
    appendStreamCodeContent: (id, text) =>
      changeStream((list) => {
        const event = list.find((e) => e.id === id);
        if (event?.kind !== "code") return list;
        return patchSettled(list, id, { content: event.content + text });
      }),
    clearStreamEvents: () => set({ streamEvents: [] }),

    setActiveType: (agent, type) => {
      buffers.delete(agent);
      set((s) => ({
        agents: {
          ...s.agents,
          [agent]: {
            ...emptyPreview(),
            activeType: type,
            toolActivity: previewOf(s.agents, agent)?.toolActivity ?? "",
          },
        },
      }));
    },
    appendContent: (agent, text) => bufferText(agent, "content", text),
    appendReasoning: (agent, text) => bufferText(agent, "reasoning", text),
    setToolActivity: (agent, label) =>
      set((s) => ({
        agents: {
          ...s.agents,
          [agent]: { ...(previewOf(s.agents, agent) ?? emptyPreview()), toolActivity: label },
        },
      })),
    deactivateAgent: (agent) => {
      const buffer = buffers.get(agent);
      buffers.delete(agent);
      set((s) => {
        const current = previewOf(s.agents, agent);
        const entry = buffer ? mergeBuffer(current, buffer) : current;
        if (!entry) return s;
        return { agents: { ...s.agents, [agent]: { ...entry, activeType: null } } };
      });
    },
    clearAgent: (agent) => {
      buffers.delete(agent);
      set((s) => {
        if (!Object.hasOwn(s.agents, agent)) return s;
        const agents = { ...s.agents };
        delete agents[agent];
        return { agents };
      });
    },
    setAgents: (agents) => {
      buffers.clear();
      set({ agents });
    },
    setPlannerRun: (plannerRun) => set({ plannerRun }),
    setPlannerError: (plannerError) => set({ plannerError }),
    setPlannerRetry: (plannerRetry) => set({ plannerRetry }),
    setUxStage: (uxStage) => set({ uxStage }),

    clearDevState: () => {
      cancelAutoSwitch();
      set((s) => ({ ...initialDevFields(), agents: s.agents, quarvelSessions: s.quarvelSessions }));
    },
    clear: () => {
      cancelAutoSwitch();
      buffers.clear();
      // A frame that never came (hidden window, cleared timers) must not block later flushes.
      flushScheduled = false;
      set(initialDevFields());
    },
  };
});

// Per project: another project (or none) selected empties it.
eachProjectEnd(() => useDevStore.getState().clear());
