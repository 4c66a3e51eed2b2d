import { create } from "zustand";
import { useProjectStore } from "../platform/projectStore";

export interface ContextFillState {
  devTokens: number;
  devBudget: number;
  tokens: number;
  budget: number;
  /** The project selected when `tokens` and `budget` were reported. */
  projectId: string | null;
  setFill: (agent: string, tokens: number, budget: number) => void;
}

export const useContextFillStore = create<ContextFillState>()((set) => ({
  devTokens: 0,
  devBudget: 0,
  tokens: 0,
  budget: 0,
  projectId: null,
  setFill: (agent, tokens, budget) =>
    set(
      agent === "dev"
        ? { devTokens: tokens, devBudget: budget }
        : { tokens, budget, projectId: useProjectStore.getState().selectedProjectId },
    ),
}));
