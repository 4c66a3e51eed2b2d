// The Quarvel view takes over the main area and always shows the dark theme;
// closing it puts back whatever theme the page had.
import { create } from "zustand";

export interface QuarvelViewState {
  isOpen: boolean;
  open: () => void;
  close: () => void;
}

const root = () => document.documentElement;
let themeBeforeOpen: string | null = null;

function forceDark(): void {
  themeBeforeOpen = root().getAttribute("data-theme");
  root().setAttribute("data-theme", "dark");
}

function restoreTheme(): void {
  root().setAttribute("data-theme", themeBeforeOpen ?? "dark");
  themeBeforeOpen = null;
}

export const useQuarvelViewStore = create<QuarvelViewState>()((set, get) => ({
  isOpen: false,
  open: () => {
    if (get().isOpen) return;
    forceDark();
    set({ isOpen: true });
  },
  close: () => {
    if (!get().isOpen) return;
    restoreTheme();
    set({ isOpen: false });
  },
}));
