// Design canvas state. The linked-tag and ink fields are filled by the canvas
// views; the Engine drives the file choice and the file-browser requests.
import { create } from "zustand";
import { pickPair, type InkStroke, type LinkedTag, type TagFields } from "./canvas/canvasLogic";
import { eachProjectEnd } from "../shell/scopes";

export interface DesignFile {
  name: string;
  modifiedAt?: unknown;
}

export interface QuarvelLive {
  callId: string;
  path: string;
  tool: string;
  anchor: string | null;
  /** The text of the line the edit starts at. */
  anchorLine: string | null;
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
  linkedTags: LinkedTag[];
  pendingInserts: LinkedTag[];
  boostNonce: { name: string; n: number } | null;
  inkStrokes: InkStroke[];
  inkScroll: { x: number; y: number };
  lastInkAt: number | null;
  /** PNG blob of the shown page with the ink over it, or null when the capture failed. */
  captureInkComposite: (() => Promise<Blob | null>) | null;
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
    anchorLine?: string | null,
  ) => void;
  quarvelLiveEnd: (callId: string | null) => void;
  quarvelFileRead: (path: string, offset: number | null, limit: number | null) => void;
  clearQuarvelDecor: () => void;
  requestLink: (tag: TagFields) => "linked" | "duplicate";
  takeInserts: () => LinkedTag[];
  unlinkTag: (name: string) => void;
  restoreTags: (list: readonly TagFields[]) => void;
  /** Links the tags of the list not linked yet; the linked ones keep their colours. */
  relinkTags: (list: readonly TagFields[]) => void;
  /** Another project is shown: no page of it is chosen yet, and its drafted tags are linked. */
  enterProject: (tags: readonly TagFields[]) => void;
  clearTags: () => void;
  boostTag: (name: string) => void;
  addInkStroke: (stroke: InkStroke) => void;
  removeInkStroke: (id: string) => void;
  removeInkStrokes: (ids: readonly string[]) => void;
  undoInkStroke: () => void;
  setInkScroll: (scroll: { x: number; y: number }) => void;
  setCaptureInkComposite: (capture: (() => Promise<Blob | null>) | null) => void;
  clear: () => void;
}

/** What showing another design file resets: drawings and links belong to the page they were made on. */
function pageReset(state: CanvasFields, next: string | null): Partial<CanvasFields> {
  // The first page shown is the one the restored links were made on, not a switch.
  if (next === state.selectedFile || state.selectedFile === null) return {};
  return {
    inkStrokes: [],
    inkScroll: { x: 0, y: 0 },
    lastInkAt: null,
    linkedTags: [],
    pendingInserts: [],
    boostNonce: null,
  };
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
      const selectedFile = keep ? state.selectedFile : latest;
      return { designFiles, latestFile: latest, selectedFile, ...pageReset(state, selectedFile) };
    }),
  selectFile: (name) =>
    set((state) => ({ followDesigner: false, selectedFile: name, ...pageReset(state, name) })),
  followLatest: () => {
    const latest = get().latestFile;
    if (latest !== null) {
      set((state) => ({ followDesigner: true, selectedFile: latest, ...pageReset(state, latest) }));
    }
  },
  designerWroteFile: (name) =>
    set((state) => ({
      view: "preview",
      followDesigner: true,
      latestFile: name,
      designFilesNonce: state.designFilesNonce + 1,
      autoJumpNonce: state.selectedFile !== name ? state.autoJumpNonce + 1 : state.autoJumpNonce,
      selectedFile: name,
      ...pageReset(state, name),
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
  requestLink: (fields) => {
    const state = get();
    if (state.linkedTags.some((t) => t.name === fields.name)) return "duplicate";
    const tag: LinkedTag = { ...fields, pair: pickPair(state.linkedTags) };
    set({ linkedTags: [...state.linkedTags, tag], pendingInserts: [...state.pendingInserts, tag] });
    return "linked";
  },
  takeInserts: () => {
    const inserts = get().pendingInserts;
    if (inserts.length > 0) set({ pendingInserts: [] });
    return inserts;
  },
  unlinkTag: (name) =>
    set((state) => ({
      linkedTags: state.linkedTags.filter((t) => t.name !== name),
      pendingInserts: state.pendingInserts.filter((t) => t.name !== name),
    })),
  restoreTags: (list) => {
    const linkedTags: LinkedTag[] = [];
    for (const { name, norbId, selector, snippet } of list) {
      if (linkedTags.some((t) => t.name === name)) continue;
      linkedTags.push({ name, norbId, selector, snippet, pair: pickPair(linkedTags) });
    }
    set({ linkedTags, pendingInserts: [] });
  },
  relinkTags: (list) => {
    const linkedTags = get().linkedTags.slice();
    for (const { name, norbId, selector, snippet } of list) {
      if (linkedTags.some((t) => t.name === name)) continue;
      linkedTags.push({ name, norbId, selector, snippet, pair: pickPair(linkedTags) });
    }
    set({ linkedTags });
  },
  enterProject: (tags) => {
    set((state) => ({ ...pageReset(state, null), selectedFile: null, designFiles: [] }));
    get().restoreTags(tags);
  },
  clearTags: () => set({ linkedTags: [], pendingInserts: [] }),
  boostTag: (name) => set((state) => ({ boostNonce: { name, n: (state.boostNonce?.n ?? 0) + 1 } })),
  addInkStroke: (stroke) =>
    set((state) => ({ inkStrokes: [...state.inkStrokes, stroke], lastInkAt: Date.now() })),
  removeInkStroke: (id) => get().removeInkStrokes([id]),
  removeInkStrokes: (ids) =>
    set((state) => {
      const inkStrokes = state.inkStrokes.filter((s) => !ids.includes(s.id));
      if (inkStrokes.length === state.inkStrokes.length) return state;
      return { inkStrokes, lastInkAt: Date.now() };
    }),
  undoInkStroke: () =>
    set((state) =>
      state.inkStrokes.length === 0
        ? state
        : { inkStrokes: state.inkStrokes.slice(0, -1), lastInkAt: Date.now() },
    ),
  setInkScroll: (inkScroll) => set({ inkScroll }),
  setCaptureInkComposite: (captureInkComposite) => set({ captureInkComposite }),
  clear: () => set(initialFields()),
}));

// Per project: another project (or none) selected empties it.
eachProjectEnd(() => useCanvasStore.getState().clear());
