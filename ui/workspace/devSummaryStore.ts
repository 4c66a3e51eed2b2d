import { create } from "zustand";
import { sendDevFileReadRequest } from "../engine/outbound";
import { readJsonKey, writeJsonKey } from "../platform/storage";
import { projectScope } from "../shell/scopes";

export interface ChangedFile {
  path: string;
  name: string;
  ext: string;
  added: number;
  removed: number;
  status: "added" | "modified" | "deleted";
  agent: string;
}

export interface FilePreviewText {
  name: string;
  content: string;
  /** The text was cut, by the Engine or here. */
  truncated?: boolean;
  /** What of the file the text is when it was cut: "the first 512 KB" (see FilePreviewModal). */
  shownPart?: string;
}

export interface DevSummaryState {
  projectId: string | null;
  visible: boolean;
  live: boolean;
  files: ChangedFile[];
  agents: string[];
  expanded: boolean;
  previewLoadingPath: string | null;
  preview: FilePreviewText | null;
  loadForProject: (projectId: string) => void;
  startSession: (agent?: string) => void;
  upsertFile: (file: ChangedFile) => void;
  addAgent: (name: string) => void;
  settleSession: (
    files: Array<{ path: string; added: number; removed: number; status: ChangedFile["status"] }>,
  ) => void;
  toggleExpanded: () => void;
  openPreviewLoading: (path: string) => void;
  resolvePreview: (name: string, content: string, truncated?: boolean) => void;
  /** Asks the Engine for a file of the list, unless another preview is still loading. */
  requestPreview: (path: string) => void;
  /** The Engine's answer for `path`; answers for any other path than the one awaited are dropped. */
  receiveFileRead: (path: string, content: string, truncated?: boolean) => void;
  closePreview: () => void;
}

export const SUMMARY_KEY_PREFIX = "norb_dev_summary_";
/** A preview request that never answers frees the list after this long. */
export const PREVIEW_TIMEOUT_MS = 15000;
/** Live results arrive in bursts; the stored summary is rewritten once they pause. */
export const PERSIST_DEBOUNCE_MS = 400;
/** Most text a preview keeps; what is longer is cut and the preview says so. */
export const PREVIEW_MAX_CHARS = 1_000_000;
/** The Engine reads at most this much of a file for a preview and says when it cut. */
export const ENGINE_READ_PART = "the first 512 KB";

export function fileNameOf(path: string): string {
  const parts = path.split(/[/\\]/);
  return parts[parts.length - 1] ?? path;
}

const STATUSES = new Set(["added", "modified", "deleted"]);

/** A stored entry, or null when it is not one this program wrote. */
function storedFile(raw: unknown): ChangedFile | null {
  if (raw === null || typeof raw !== "object") return null;
  const f = raw as Record<string, unknown>;
  if (typeof f.path !== "string" || !STATUSES.has(f.status as string)) return null;
  const count = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : 0);
  return {
    path: f.path,
    name: fileNameOf(f.path),
    ext: "",
    added: count(f.added),
    removed: count(f.removed),
    status: f.status as ChangedFile["status"],
    agent: typeof f.agent === "string" ? f.agent : "dev",
  };
}

export const useDevSummaryStore = create<DevSummaryState>()((set, get) => {
  let pending: { projectId: string; timer: ReturnType<typeof setTimeout> } | null = null;

  const writeNow = (projectId: string) => {
    const { visible, files, agents } = get();
    writeJsonKey(SUMMARY_KEY_PREFIX + projectId, { visible, files, agents });
  };
  /** Writes a waiting change at once (before the project changes, or the page goes). */
  const flush = () => {
    if (!pending) return;
    clearTimeout(pending.timer);
    const { projectId } = pending;
    pending = null;
    if (get().projectId === projectId) writeNow(projectId);
  };
  const persistSoon = () => {
    const projectId = get().projectId;
    if (projectId === null) return;
    if (pending && pending.projectId !== projectId) flush();
    if (pending) clearTimeout(pending.timer);
    pending = { projectId, timer: setTimeout(flush, PERSIST_DEBOUNCE_MS) };
  };
  const persistNow = () => {
    if (pending) clearTimeout(pending.timer);
    pending = null;
    const projectId = get().projectId;
    if (projectId !== null) writeNow(projectId);
  };
  if (typeof window !== "undefined") window.addEventListener("pagehide", flush);
  let cancelPreviewTimer: () => void = () => undefined;

  return {
    projectId: null,
    visible: false,
    live: false,
    files: [],
    agents: [],
    expanded: false,
    previewLoadingPath: null,
    preview: null,
    loadForProject: (projectId) => {
      flush();
      const stored = readJsonKey(SUMMARY_KEY_PREFIX + projectId);
      const record = (stored !== null && typeof stored === "object" ? stored : {}) as Record<
        string,
        unknown
      >;
      set({
        projectId,
        visible: record.visible === true,
        files: Array.isArray(record.files) ? record.files.flatMap((f) => storedFile(f) ?? []) : [],
        agents: Array.isArray(record.agents)
          ? record.agents.filter((a): a is string => typeof a === "string")
          : [],
        live: false,
        expanded: false,
      });
    },
    startSession: (agent = "dev") => {
      set({ visible: true, live: true, files: [], agents: [agent], expanded: false });
      persistNow();
    },
    upsertFile: (file) => {
      set((state) => {
        const index = state.files.findIndex((f) => f.path === file.path);
        if (index < 0) return { files: [...state.files, file], visible: true };
        const files = state.files.slice();
        files[index] = { ...(state.files[index] as ChangedFile), ...file };
        return { files };
      });
      persistSoon();
    },
    addAgent: (name) => {
      if (get().agents.includes(name)) return;
      set((state) => ({ agents: [...state.agents, name] }));
      persistSoon();
    },
    settleSession: (list) => {
      const known = new Map(get().files.map((f) => [f.path, f.agent]));
      set({
        files: list.map((f) => ({
          path: f.path,
          name: fileNameOf(f.path),
          ext: "",
          added: f.added,
          removed: f.removed,
          status: f.status,
          agent: known.get(f.path) ?? "dev",
        })),
        live: false,
        visible: true,
      });
      persistNow();
    },
    toggleExpanded: () => set((state) => ({ expanded: !state.expanded })),
    openPreviewLoading: (path) => {
      // One timer per request: an earlier request's timer must not give up on this one.
      cancelPreviewTimer();
      set({ previewLoadingPath: path });
      cancelPreviewTimer = projectScope().timeout(PREVIEW_TIMEOUT_MS, () => {
        if (get().previewLoadingPath === path) set({ previewLoadingPath: null });
      });
    },
    resolvePreview: (name, content, truncated = false) => {
      cancelPreviewTimer();
      const cut = content.length > PREVIEW_MAX_CHARS;
      set({
        previewLoadingPath: null,
        preview: {
          name,
          content: cut ? content.slice(0, PREVIEW_MAX_CHARS) : content,
          truncated: truncated || cut,
          // The Engine's cut is the shorter one whenever it made one.
          ...(truncated ? { shownPart: ENGINE_READ_PART } : {}),
        },
      });
    },
    requestPreview: (path) => {
      if (get().previewLoadingPath !== null) return;
      get().openPreviewLoading(path);
      sendDevFileReadRequest(path);
    },
    receiveFileRead: (path, content, truncated) => {
      if (get().previewLoadingPath !== path) return;
      get().resolvePreview(fileNameOf(path), content, truncated);
    },
    closePreview: () => set({ preview: null }),
  };
});
