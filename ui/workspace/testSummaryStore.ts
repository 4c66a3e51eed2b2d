import { create } from "zustand";
import {
  applyAgentUpdate,
  applyRetry,
  startingAgents,
  type TestingAgent,
  type TestRetryReport,
} from "./testAgents";
import { eachProjectEnd } from "../shell/scopes";

export interface TestSummaryFields {
  active: boolean;
  paused: boolean;
  pausedReason: string | null;
  endReason: string | null;
  intensity: unknown;
  agents: TestingAgent[];
}

export interface TestSummaryState extends TestSummaryFields {
  onSessionStarted: (data: Record<string, unknown>) => void;
  onUpdate: (data: Record<string, unknown>) => void;
  onMessage: (data: Record<string, unknown>) => void;
  onPaused: (data: Record<string, unknown>) => void;
  onEnded: (data: Record<string, unknown>) => void;
  onRetry: (report: TestRetryReport) => void;
  hydrateFromState: (session: Record<string, unknown> | null) => void;
  clear: () => void;
}

function initialFields(): TestSummaryFields {
  return {
    active: false,
    paused: false,
    pausedReason: null,
    endReason: null,
    intensity: null,
    agents: [],
  };
}

const reason = (value: unknown) => (typeof value === "string" ? value : null);

export const useTestSummaryStore = create<TestSummaryState>()((set) => ({
  ...initialFields(),
  onSessionStarted: (data) =>
    set({
      active: true,
      paused: false,
      pausedReason: null,
      endReason: null,
      intensity: data.intensity ?? null,
      agents: startingAgents(data.agents),
    }),
  onUpdate: (data) =>
    set((state) => ({
      agents: applyAgentUpdate(state.agents, data, true),
      active: true,
      paused: data.status === "running" ? false : state.paused,
    })),
  // Agent chat lines are shown only in the live test window.
  onMessage: () => undefined,
  onPaused: (data) => set({ paused: true, pausedReason: reason(data.reason) }),
  onEnded: (data) => set({ active: false, paused: false, endReason: reason(data.reason) }),
  onRetry: (report) => set((state) => ({ agents: applyRetry(state.agents, report) })),
  hydrateFromState: (session) =>
    set((state) => {
      if (!session || (session.active !== true && session.paused !== true)) return initialFields();
      const count = typeof session.agents === "number" ? session.agents : 0;
      const agents =
        state.agents.length >= count
          ? state.agents
          : Array.from({ length: count }, (_, i): TestingAgent => ({
              id: `ta-${i + 1}`,
              name: `TA-${i + 1}`,
              status: "idle",
            }));
      return {
        active: session.active === true,
        paused: session.paused === true,
        intensity: session.intensity ?? null,
        endReason: null,
        agents,
      };
    }),
  clear: () => set(initialFields()),
}));

// Per project: another project (or none) selected empties it.
eachProjectEnd(() => useTestSummaryStore.getState().clear());
