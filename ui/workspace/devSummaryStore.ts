import { create } from "zustand";
import { readJsonKey, writeJsonKey } from "../platform/storage";

export interface ChangedFile {
  path: string;
  name: string;
  ext: string;
  added: number;
  removed: number;
  status: "added" | "modified" | "deleted";
  agent: string;
}

export interface DevSummaryState {
  projectId: string | null;
  visible: boolean;
  live: boolean;
  files: ChangedFile[];
  agents: string[];
  expanded: boolean;
  previewLoadingPath: string | null;
  preview: { name: string; content: string } | null;
  loadForProject: (projectId: string) => void;
  startSession: (agent?: string) => void;
  upsertFile: (file: ChangedFile) => void;
  addAgent: (name: string) => void;
  settleSession: (
    files: Array<{ path: string; added: number; removed: number; status: ChangedFile["status"] }>,
  ) => void;
  toggleExpanded: () => void;
  openPreviewLoading: (path: string) => void;
  resolvePreview: (name: string, content: string) => void;
  closePreview: () => void;
}

export const SUMMARY_KEY_PREFIX = "norb_dev_summary_";
/** A preview request that never answers frees the list after this long. */
export const PREVIEW_TIMEOUT_MS = 15000;

function nameOf(path: string): string {
  const parts = path.split(/[/\\]/);
  return parts[parts.length - 1] ?? path;
}

export const useDevSummaryStore = create<DevSummaryState>()((set, get) => {
  const persist = () => {
    const { projectId, visible, files, agents } = get();
    if (projectId !== null)
      writeJsonKey(SUMMARY_KEY_PREFIX + projectId, { visible, files, agents });
  };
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
      const stored = readJsonKey(SUMMARY_KEY_PREFIX + projectId);
      const record = (stored !== null && typeof stored === "object" ? stored : {}) as Record<
        string,
        unknown
      >;
      set({
        projectId,
        visible: record.visible === true,
        files: Array.isArray(record.files) ? (record.files as ChangedFile[]) : [],
        agents: Array.isArray(record.agents) ? (record.agents as string[]) : [],
        live: false,
        expanded: false,
      });
    },
    startSession: (agent = "dev") => {
      set({ visible: true, live: true, files: [], agents: [agent], expanded: false });
      persist();
    },
    upsertFile: (file) => {
      set((state) => {
        const index = state.files.findIndex((f) => f.path === file.path);
        if (index < 0) return { files: [...state.files, file], visible: true };
        const files = state.files.slice();
        files[index] = { ...(state.files[index] as ChangedFile), ...file };
        return { files };
      });
      persist();
    },
    addAgent: (name) => {
      if (get().agents.includes(name)) return;
      set((state) => ({ agents: [...state.agents, name] }));
      persist();
    },
    settleSession: (list) => {
      const known = new Map(get().files.map((f) => [f.path, f.agent]));
      set({
        files: list.map((f) => ({
          path: f.path,
          name: nameOf(f.path),
          ext: "",
          added: f.added,
          removed: f.removed,
          status: f.status,
          agent: known.get(f.path) ?? "dev",
        })),
        live: false,
        visible: true,
      });
      persist();
    },
    toggleExpanded: () => set((state) => ({ expanded: !state.expanded })),
    openPreviewLoading: (path) => {
      set({ previewLoadingPath: path });
      setTimeout(() => {
        if (get().previewLoadingPath === path) set({ previewLoadingPath: null });
      }, PREVIEW_TIMEOUT_MS);
    },
    resolvePreview: (name, content) =>
      set({ previewLoadingPath: null, preview: { name, content } }),
    closePreview: () => set({ preview: null }),
  };
});
