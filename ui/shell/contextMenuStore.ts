// The main window's right-click menu (one at a time).
import { create } from "zustand";
import type { ContextMenuItem } from "./contextMenuItem";

export interface OpenMenu {
  items: ContextMenuItem[];
  x: number;
  y: number;
  /** The button that opened the menu: pressing it again is its own toggle, not an outside press. */
  anchor?: Element;
}

export interface ContextMenuState {
  menu: OpenMenu | null;
  openMenu: (menu: OpenMenu) => void;
  closeMenu: () => void;
}

export const useContextMenuStore = create<ContextMenuState>()((set) => ({
  menu: null,
  openMenu: (menu) => set({ menu }),
  closeMenu: () => set({ menu: null }),
}));
