import { create } from "zustand";

export interface Subagent {
  id: string;
  /** "main", "ta" or the developer. */
  parent?: string;
  projectId?: string;
  model?: string;
  prompt?: string;
  startedAt?: number;
  skillLabel?: string;
  lastAction?: string;
}

export interface SubagentState {
  running: Subagent[];
  panelOpen: boolean;
  upsert: (entry: Subagent) => void;
  setLastAction: (id: string, lastAction: string) => void;
  remove: (id: string) => void;
  setAll: (list: Subagent[]) => void;
  setPanelOpen: (open: boolean) => void;
}

export const useSubagentStore = create<SubagentState>()((set) => ({
  running: [],
  panelOpen: false,
  upsert: (entry) =>
    set((state) => {
      const index = state.running.findIndex((s) => s.id === entry.id);
      if (index < 0) return { running: [...state.running, entry] };
      const running = state.running.slice();
      running[index] = { ...(state.running[index] as Subagent), ...entry };
      return { running };
    }),
  setLastAction: (id, lastAction) =>
    set((state) => ({
      running: state.running.map((s) => (s.id === id ? { ...s, lastAction } : s)),
    })),
  remove: (id) =>
    set((state) => {
      const running = state.running.filter((s) => s.id !== id);
      return { running, panelOpen: running.length === 0 ? false : state.panelOpen };
    }),
  setAll: (running) =>
    set((state) => ({ running, panelOpen: running.length === 0 ? false : state.panelOpen })),
  setPanelOpen: (panelOpen) => set({ panelOpen }),
}));
