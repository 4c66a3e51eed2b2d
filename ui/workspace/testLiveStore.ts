// The live test window's picture of the running test session.
import { create } from "zustand";
import { ownEntry, textOf } from "../engine/records";
import {
  applyAgentUpdate,
  applyRetry,
  readStatus,
  startingAgents,
  type TestingAgent,
  type TestRetryReport,
} from "./testAgents";
import { readFrame, type LiveFrame } from "./testlive/frames";

export interface ChatLine {
  from: string;
  text: string;
  round?: number;
  forDev: boolean;
}

export interface LiveCaption {
  state: "idle" | "caption" | "thinking";
  taId: string | null;
  text: string;
}

export interface TestLiveFields {
  seeded: boolean;
  active: boolean;
  paused: boolean;
  pausedReason: string | null;
  endReason: string | null;
  milestone: number | null;
  stepNumbers: number[];
  stepTitle: string;
  agents: TestingAgent[];
  frames: Record<string, LiveFrame>;
  cursors: Record<string, { x: number; y: number; click: number }>;
  chat: ChatLine[];
  actingId: string | null;
  live: LiveCaption;
  rawReasoning: string;
}

type Data = Record<string, unknown>;

export interface TestLiveState extends TestLiveFields {
  onSessionStarted: (data: Data) => void;
  onUpdate: (data: Data) => void;
  onMessage: (data: Data) => void;
  onPaused: (data: Data) => void;
  onEnded: (data: Data) => void;
  onViewState: (data: Data) => void;
  onFrame: (data: Data) => void;
  onCursor: (data: Data) => void;
  onCaption: (data: Data) => void;
  onStream: (data: Data) => void;
  onRetry: (report: TestRetryReport) => void;
  /** The link closed: the next view state replaces this one whatever it says. */
  linkLost: () => void;
}

/** Reasoning shows as the caption only once it has streamed this long. */
export const THINKING_DELAY_MS = 1700;
const HEADLINE_LIMIT = 120;

const IDLE: LiveCaption = { state: "idle", taId: null, text: "" };

function initialFields(): TestLiveFields {
  return {
    seeded: false,
    active: false,
    paused: false,
    pausedReason: null,
    endReason: null,
    milestone: null,
    stepNumbers: [],
    stepTitle: "",
    agents: [],
    frames: {},
    cursors: {},
    chat: [],
    actingId: null,
    live: IDLE,
    rawReasoning: "",
  };
}

export function sessionTitle(milestone: unknown, steps: number[]): string {
  if (steps.length > 1) {
    return `Milestone ${textOf(milestone)} · Steps ${Math.min(...steps)}-${Math.max(...steps)}`;
  }
  if (steps.length === 1) return `Step ${steps[0]}`;
  return "";
}

/** The headline of streamed reasoning: its last bold-only line, else its last non-empty line. */
export function reasoningHeadline(reasoning: string): string {
  const lines = reasoning.split("\n").map((line) => line.trim());
  let headline = "";
  for (let i = lines.length - 1; i >= 0; i -= 1) {
    const bold = /^\*\*(.+)\*\*$/.exec(lines[i] as string);
    if (bold) {
      headline = bold[1] as string;
      break;
    }
  }
  if (headline === "") headline = [...lines].reverse().find((line) => line !== "") ?? "";
  headline = headline.replace(/\s+/g, " ").trim();
  return headline.length > HEADLINE_LIMIT ? `${headline.slice(0, HEADLINE_LIMIT)}…` : headline;
}

function numbers(value: unknown): number[] {
  return Array.isArray(value) ? value.filter((n): n is number => typeof n === "number") : [];
}

function chatLines(value: unknown): ChatLine[] {
  if (!Array.isArray(value)) return [];
  return value
    .map((entry) => (entry ?? {}) as Data)
    .filter((entry) => entry.from !== "system")
    .map((entry) => ({
      from: textOf(entry.from),
      text: textOf(entry.text),
      round: typeof entry.round === "number" ? entry.round : undefined,
      forDev: entry.for_dev === true || entry.forDev === true,
    }));
}

let thinkingTimer: ReturnType<typeof setTimeout> | null = null;

// Frames arrive faster than the screen refreshes: only the newest per agent is kept until
// the next display frame, and the store changes once per display frame.
let pendingFrames: Map<string, LiveFrame> | null = null;

const nextDisplayFrame = (run: () => void) => {
  if (typeof requestAnimationFrame === "function") requestAnimationFrame(run);
  else setTimeout(run, 16);
};

const finite = (value: unknown): number =>
  typeof value === "number" && Number.isFinite(value) ? value : 0;

function flushFrames(): void {
  const batch = pendingFrames;
  pendingFrames = null;
  if (batch === null) return;
  useTestLiveStore.setState((state) => ({
    frames: { ...state.frames, ...Object.fromEntries(batch) },
  }));
}

function cancelThinkingTimer(): void {
  if (thinkingTimer !== null) clearTimeout(thinkingTimer);
  thinkingTimer = null;
}

export const useTestLiveStore = create<TestLiveState>()((set, get) => ({
  ...initialFields(),
  onSessionStarted: (data) => {
    cancelThinkingTimer();
    pendingFrames = null;
    const steps = numbers(data.steps);
    set({
      ...initialFields(),
      seeded: true,
      active: true,
      milestone: typeof data.milestone === "number" ? data.milestone : null,
      stepNumbers: steps,
      stepTitle: sessionTitle(data.milestone, steps),
      agents: startingAgents(data.agents),
    });
  },
  onViewState: (data) => {
    const state = get();
    const active = data.active === true;
    if (state.seeded && state.active === active) return;
    cancelThinkingTimer();
    pendingFrames = null;
    const agents: TestingAgent[] = Array.isArray(data.agents)
      ? data.agents.map((entry) => {
          const record = (entry ?? {}) as Data;
          const agent: TestingAgent = {
            id: textOf(record.id),
            name: textOf(record.name),
            status: readStatus(record.status),
          };
          if (typeof record.turn === "number") agent.turn = record.turn;
          if (typeof record.fail_reason === "string") agent.failReason = record.fail_reason;
          return agent;
        })
      : [];
    set({
      seeded: true,
      active,
      paused: data.paused === true,
      pausedReason: typeof data.paused_reason === "string" ? data.paused_reason : null,
      endReason: active ? null : state.endReason,
      milestone: typeof data.milestone === "number" ? data.milestone : null,
      stepNumbers: numbers(data.step_numbers),
      stepTitle: typeof data.step_title === "string" ? data.step_title : "",
      agents,
      chat: chatLines(data.chat),
      actingId: agents.find((a) => a.status === "running")?.id ?? null,
      live: IDLE,
      rawReasoning: "",
    });
  },
  onUpdate: (data) => {
    const state = get();
    const agents = applyAgentUpdate(state.agents, data, false);
    const id = textOf(data.id);
    const running = data.status === "running";
    let { actingId, live, rawReasoning } = state;
    if (running && actingId !== id) {
      actingId = id;
      live = IDLE;
      rawReasoning = "";
      cancelThinkingTimer();
    } else if (!running && actingId === id) {
      actingId = null;
      live = IDLE;
    }
    set({
      agents,
      active: true,
      paused: running ? false : state.paused,
      actingId,
      live,
      rawReasoning,
    });
  },
  onMessage: (data) => {
    if (data.from === "system") return;
    const line: ChatLine = {
      from: textOf(data.from),
      text: textOf(data.text),
      round: typeof data.round === "number" ? data.round : undefined,
      forDev: data.for_dev === true,
    };
    set((state) => {
      const acting = state.agents.find((a) => a.id === state.actingId);
      const fromActing = acting !== undefined && acting.name === line.from;
      return { chat: [...state.chat, line], live: fromActing ? IDLE : state.live };
    });
  },
  onPaused: (data) =>
    set({ paused: true, pausedReason: typeof data.reason === "string" ? data.reason : null }),
  onEnded: (data) => {
    cancelThinkingTimer();
    set((state) => ({
      active: false,
      paused: false,
      endReason: typeof data.reason === "string" ? data.reason : state.endReason,
      agents: state.agents.map((a) => (a.status === "running" ? { ...a, status: "ended" } : a)),
      actingId: null,
      live: IDLE,
    }));
  },
  onFrame: (data) => {
    const frame = readFrame(data);
    if (frame === null) return;
    if (pendingFrames === null) {
      pendingFrames = new Map();
      nextDisplayFrame(flushFrames);
    }
    pendingFrames.set(frame.id, frame.frame);
  },
  onCursor: (data) => {
    const id = textOf(data.ta_id);
    set((state) => {
      const clicks = ownEntry(state.cursors, id)?.click ?? 0;
      return {
        cursors: {
          ...state.cursors,
          [id]: {
            x: finite(data.x),
            y: finite(data.y),
            click: data.kind === "click" ? clicks + 1 : clicks,
          },
        },
      };
    });
  },
  onCaption: (data) => {
    cancelThinkingTimer();
    const id = textOf(data.ta_id);
    set((state) => ({
      actingId: state.actingId ?? id,
      live: { state: "caption", taId: state.actingId ?? id, text: textOf(data.text) },
      rawReasoning: "",
    }));
  },
  onStream: (data) => {
    const state = get();
    const id = textOf(data.ta_id);
    if (state.actingId !== null && state.actingId !== id) return;
    const rawReasoning = state.rawReasoning + textOf(data.text);
    if (state.live.state === "thinking") {
      set({ rawReasoning, live: { ...state.live, text: reasoningHeadline(rawReasoning) } });
      return;
    }
    set({ rawReasoning });
    if (thinkingTimer !== null) return;
    thinkingTimer = setTimeout(() => {
      thinkingTimer = null;
      const now = get();
      if (now.actingId === null || now.rawReasoning.trim() === "") return;
      set({
        live: { state: "thinking", taId: now.actingId, text: reasoningHeadline(now.rawReasoning) },
      });
    }, THINKING_DELAY_MS);
  },
  onRetry: (report) => set((state) => ({ agents: applyRetry(state.agents, report) })),
  linkLost: () => {
    cancelThinkingTimer();
    set({ seeded: false });
  },
}));
