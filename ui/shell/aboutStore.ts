import { create } from "zustand";

export interface AboutState {
  open: boolean;
  show: () => void;
  hide: () => void;
}

export const useAboutStore = create<AboutState>()((set) => ({
  open: false,
  show: () => set({ open: true }),
  hide: () => set({ open: false }),
}));
