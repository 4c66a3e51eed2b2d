// Design canvas state. The linked-tag and ink fields are filled by the canvas
// views; the Engine drives the file choice and the file-browser requests.
import { create } from "zustand";

export interface DesignFile {
  name: string;
  modifiedAt?: unknown;
}

export interface QuarvelLive {
  callId: string;
  path: string;
  tool: string;
  anchor: string | null;
  anchorLine: number | null;
  content: string;
}

export type QuarvelDecor =
  | { kind: "diff"; path: string; removed: string; added: string; seq: number }
  | { kind: "read"; path: string; offset: number | null; limit: number | null; seq: number };

export interface CanvasFields {
  isOpen: boolean;
  view: "preview" | "quarvel";
  designFiles: DesignFile[];
  selectedFile: string | null;
  followDesigner: boolean;
  latestFile: string | null;
  designFilesNonce: number;
  autoJumpNonce: number;
  quarvelFileRequest: { path: string; seq: number } | null;
  quarvelLive: QuarvelLive | null;
  quarvelDecor: QuarvelDecor | null;
  linkedTags: unknown[];
  pendingInserts: unknown[];
  boostNonce: { name: string; n: number } | null;
  inkStrokes: unknown[];
  inkScroll: { x: number; y: number };
  lastInkAt: number | null;
  captureInkComposite: (() => Promise<unknown>) | null;
}

export interface CanvasState extends CanvasFields {
  open: () => void;
  close: () => void;
  setView: (view: "preview" | "quarvel") => void;
  setDesignFiles: (files: DesignFile[], latest: string | null) => void;
  selectFile: (name: string) => void;
  followLatest: () => void;
  designerWroteFile: (name: string) => void;
  requestQuarvelFile: (path: string, diff?: { removed: string; added: string }) => void;
  quarvelLiveStart: (live: Omit<QuarvelLive, "content">) => void;
  quarvelLiveDelta: (
    callId: string,
    delta: string,
    anchor?: string | null,
    anchorLine?: number | null,
  ) => void;
  quarvelLiveEnd: (callId: string | null) => void;
  quarvelFileRead: (path: string, offset: number | null, limit: number | null) => void;
  clearQuarvelDecor: () => void;
  clear: () => void;
}

function initialFields(): CanvasFields {
  return {
    isOpen: false,
    view: "preview",
    designFiles: [],
    selectedFile: null,
    followDesigner: true,
    latestFile: null,
    designFilesNonce: 0,
    autoJumpNonce: 0,
    quarvelFileRequest: null,
    quarvelLive: null,
    quarvelDecor: null,
    linkedTags: [],
    pendingInserts: [],
    boostNonce: null,
    inkStrokes: [],
    inkScroll: { x: 0, y: 0 },
    lastInkAt: null,
    captureInkComposite: null,
  };
}

// Every file request and decor gets a new number so a repeat of the same path still reads as new.
let seq = 0;
const nextSeq = () => (seq += 1);

export const useCanvasStore = create<CanvasState>()((set, get) => ({
  ...initialFields(),
  open: () => set({ isOpen: true }),
  close: () => set({ isOpen: false }),
  setView: (view) => set({ view }),
  setDesignFiles: (designFiles, latest) =>
    set((state) => {
      const keep =
        !state.followDesigner &&
        state.selectedFile !== null &&
        designFiles.some((f) => f.name === state.selectedFile);
      return { designFiles, latestFile: latest, selectedFile: keep ? state.selectedFile : latest };
    }),
  selectFile: (name) => set({ followDesigner: false, selectedFile: name }),
  followLatest: () => {
    const latest = get().latestFile;
    if (latest !== null) set({ followDesigner: true, selectedFile: latest });
  },
  designerWroteFile: (name) =>
    set((state) => ({
      view: "preview",
      followDesigner: true,
      latestFile: name,
      designFilesNonce: state.designFilesNonce + 1,
      autoJumpNonce: state.selectedFile !== name ? state.autoJumpNonce + 1 : state.autoJumpNonce,
      selectedFile: name,
    })),
  requestQuarvelFile: (path, diff) =>
    set((state) => ({
      view: "quarvel",
      quarvelFileRequest: { path, seq: nextSeq() },
      quarvelDecor: diff ? { kind: "diff", path, ...diff, seq: nextSeq() } : state.quarvelDecor,
    })),
  quarvelLiveStart: (live) =>
    set({
      view: "quarvel",
      quarvelDecor: null,
      quarvelFileRequest: { path: live.path, seq: nextSeq() },
      quarvelLive: { ...live, content: "" },
    }),
  quarvelLiveDelta: (callId, delta, anchor, anchorLine) =>
    set((state) => {
      const live = state.quarvelLive;
      if (!live || live.callId !== callId) return state;
      return {
        quarvelLive: {
          ...live,
          content: live.content + delta,
          anchor: anchor ?? live.anchor,
          anchorLine: anchorLine ?? live.anchorLine,
        },
      };
    }),
  quarvelLiveEnd: (callId) =>
    set((state) => {
      const live = state.quarvelLive;
      if (!live || (callId !== null && live.callId !== callId)) return state;
      if (live.tool === "edit_file" && live.anchor && live.content) {
        return {
          quarvelLive: null,
          quarvelDecor: {
            kind: "diff",
            path: live.path,
            removed: live.anchor,
            added: live.content,
            seq: nextSeq(),
          },
        };
      }
      return { quarvelLive: null };
    }),
  quarvelFileRead: (path, offset, limit) =>
    set({
      view: "quarvel",
      quarvelFileRequest: { path, seq: nextSeq() },
      quarvelDecor: { kind: "read", path, offset, limit, seq: nextSeq() },
    }),
  clearQuarvelDecor: () => set({ quarvelDecor: null }),
  clear: () => set(initialFields()),
}));
