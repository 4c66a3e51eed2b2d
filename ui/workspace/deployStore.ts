import { create } from "zustand";
import { eachProjectEnd } from "../shell/scopes";

export interface DeploymentCard {
  name: string;
  phase: string;
  message: string;
  logs: string[];
  status: "running" | "done" | "failed";
  startedAt: number;
  url?: string;
  error?: string;
}

export interface LastDeploy {
  name: string;
  url: string;
  deployedAt: unknown;
}

export interface DeployState {
  active: DeploymentCard | null;
  lastDeploy: LastDeploy | null;
  start: (name: string) => void;
  progress: (name: string, phase: string, message: string) => void;
  log: (name: string, line: string) => void;
  done: (name: string, url: string) => void;
  fail: (name: string, error: string) => void;
  dismiss: () => void;
  hydrate: (lastDeploy: LastDeploy | null) => void;
  reset: () => void;
}

/** The card keeps only the newest log lines. */
export const DEPLOY_LOG_LINES = 200;

export const useDeployStore = create<DeployState>()((set) => {
  const onRunning = (name: string, change: (card: DeploymentCard) => DeploymentCard) =>
    set((state) =>
      state.active && state.active.status === "running" && state.active.name === name
        ? { active: change(state.active) }
        : state,
    );
  return {
    active: null,
    lastDeploy: null,
    start: (name) =>
      set({
        active: {
          name,
          phase: "packaging",
          message: "Packaging your project",
          logs: [],
          status: "running",
          startedAt: Date.now(),
        },
      }),
    progress: (name, phase, message) => onRunning(name, (card) => ({ ...card, phase, message })),
    log: (name, line) =>
      onRunning(name, (card) => ({ ...card, logs: [...card.logs, line].slice(-DEPLOY_LOG_LINES) })),
    done: (name, url) =>
      set((state) => ({
        active:
          state.active && state.active.name === name
            ? { ...state.active, status: "done", url, message: "Live" }
            : state.active,
        lastDeploy: { name, url, deployedAt: Date.now() },
      })),
    fail: (name, error) =>
      set((state) => ({
        active:
          state.active && state.active.name === name
            ? { ...state.active, status: "failed", error, message: "Deploy failed" }
            : state.active,
      })),
    dismiss: () => set({ active: null }),
    hydrate: (lastDeploy) => set({ lastDeploy, active: null }),
    reset: () => set({ active: null, lastDeploy: null }),
  };
});

// Per project: another project (or none) selected empties it.
eachProjectEnd(() => useDeployStore.getState().reset());
