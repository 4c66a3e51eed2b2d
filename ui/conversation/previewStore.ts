// The file preview opened from image and file blocks of the message list.
import { create } from "zustand";

export interface PreviewTarget {
  filename: string;
  url: string;
  kind: "image" | "video" | "audio" | "file";
}

export interface PreviewState {
  target: PreviewTarget | null;
  open: (target: PreviewTarget) => void;
  close: () => void;
}

export const usePreviewStore = create<PreviewState>()((set) => ({
  target: null,
  open: (target) => set({ target }),
  close: () => set({ target: null }),
}));
