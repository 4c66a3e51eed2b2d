import { create } from "zustand";

export interface ContextFillState {
  devTokens: number;
  devBudget: number;
  tokens: number;
  budget: number;
  setFill: (agent: string, tokens: number, budget: number) => void;
}

export const useContextFillStore = create<ContextFillState>()((set) => ({
  devTokens: 0,
  devBudget: 0,
  tokens: 0,
  budget: 0,
  setFill: (agent, tokens, budget) =>
    set(agent === "dev" ? { devTokens: tokens, devBudget: budget } : { tokens, budget }),
}));
