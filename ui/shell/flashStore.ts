// The UI flash: a faint full-window pulse. Views restart the animation
// whenever `flashNonce` changes.
import { create } from "zustand";
import { usePreferenceStore } from "./preferenceStore";

export interface FlashState {
  flashNonce: number;
  triggerFlash: () => void;
}

export const useFlashStore = create<FlashState>()((set) => ({
  flashNonce: 0,
  triggerFlash: () => {
    if (!usePreferenceStore.getState().uiFlash) return;
    set((state) => ({ flashNonce: state.flashNonce + 1 }));
  },
}));
