import { create } from "zustand";

export interface ClosingState {
  closing: boolean;
  startClosing: () => void;
  cancelClosing: () => void;
}

export const useClosingStore = create<ClosingState>()((set) => ({
  closing: false,
  startClosing: () => set({ closing: true }),
  cancelClosing: () => set({ closing: false }),
}));
