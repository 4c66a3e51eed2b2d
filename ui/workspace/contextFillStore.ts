import { create } from "zustand";
import { eachProjectEnd } from "../shell/scopes";

export interface ContextFillState {
  devTokens: number;
  devBudget: number;
  tokens: number;
  budget: number;
  setFill: (agent: string, tokens: number, budget: number) => void;
  clear: () => void;
}

const EMPTY = { devTokens: 0, devBudget: 0, tokens: 0, budget: 0 };

export const useContextFillStore = create<ContextFillState>()((set) => ({
  ...EMPTY,
  setFill: (agent, tokens, budget) =>
    set(agent === "dev" ? { devTokens: tokens, devBudget: budget } : { tokens, budget }),
  clear: () => set(EMPTY),
}));

// Per project: a fill reported in another project says nothing about the next one.
eachProjectEnd(() => useContextFillStore.getState().clear());
