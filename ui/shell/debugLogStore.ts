import { create } from "zustand";

export type DebugLevel = "error" | "warning" | "info" | "console";

export interface DebugEntry {
  id: string;
  level: DebugLevel;
  message: string;
  context?: string;
  timestamp: number;
}

/** The log keeps only the newest entries. */
export const DEBUG_LOG_LIMIT = 500;

export interface DebugLogState {
  entries: DebugEntry[];
  addEntry: (level: DebugLevel, message: string, context?: string) => void;
  clear: () => void;
}

export const useDebugLogStore = create<DebugLogState>()((set) => ({
  entries: [],
  addEntry: (level, message, context) =>
    set((state) => {
      const entry: DebugEntry = { id: crypto.randomUUID(), level, message, timestamp: Date.now() };
      if (context !== undefined) entry.context = context;
      return { entries: [...state.entries, entry].slice(-DEBUG_LOG_LIMIT) };
    }),
  clear: () => set({ entries: [] }),
}));
