// Opens the settings dialog for the account menu and for any part that asks
// through UsageStore; the dialog's code loads on first opening.
import { lazy, Suspense, useEffect } from "react";
import { createPortal } from "react-dom";
import { create } from "zustand";
import { useUsageStore } from "../../platform/usageStore";
import { setShellDialogs, type SettingsCategory } from "../shellDialogs";
import { isSettingsCategory } from "./settingsCategories";

const SettingsDialog = lazy(() => import("./SettingsDialog"));

interface SettingsOpenState {
  /** Counts openings, so each one rebuilds the dialog's content. */
  opening: number;
  open: boolean;
  category: SettingsCategory | undefined;
  openSettings: (category?: SettingsCategory) => void;
  close: () => void;
}

export const useSettingsOpenStore = create<SettingsOpenState>()((set) => ({
  opening: 0,
  open: false,
  category: undefined,
  openSettings: (category) => set((s) => ({ open: true, category, opening: s.opening + 1 })),
  close: () => set({ open: false }),
}));

export function SettingsHost() {
  const open = useSettingsOpenStore((s) => s.open);
  const opening = useSettingsOpenStore((s) => s.opening);
  const category = useSettingsOpenStore((s) => s.category);

  useEffect(() => {
    setShellDialogs({ openSettings: useSettingsOpenStore.getState().openSettings });
  }, []);
  useEffect(
    () =>
      useUsageStore.subscribe((state, previous) => {
        if (state.openSettingsTick > 0 && state.openSettingsTick > previous.openSettingsTick) {
          const asked = state.openSettingsCategory;
          useSettingsOpenStore.getState().openSettings(isSettingsCategory(asked) ? asked : "usage");
        }
      }),
    [],
  );

  if (!open) return null;
  // On the page's body: no ancestor's clipping or transform can reach the dialog.
  return createPortal(
    <Suspense fallback={null}>
      <SettingsDialog
        key={opening}
        initialCategory={category}
        onClose={useSettingsOpenStore.getState().close}
      />
    </Suspense>,
    document.body,
  );
}
