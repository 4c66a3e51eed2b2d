import { create } from "zustand";
import { eachProjectEnd } from "../shell/scopes";

export interface BackgroundTask {
  id: string;
  kind: string;
  title: string;
  mode?: string;
  status: string;
  startedAt: number;
  endedAt?: number;
  output?: unknown;
  file?: unknown;
}

/** The status of a task whose completion named none. */
export const FINISHED_STATUS = "done";

export interface BackgroundTaskState {
  tasks: BackgroundTask[];
  startTask: (task: { id: string; kind: string; title: string; mode?: string }) => void;
  updateTask: (id: string, fields: { title?: string; status?: string }) => void;
  completeTask: (id: string, fields: { status?: string; output?: unknown; file?: unknown }) => void;
  pendingCount: () => number;
  hasRunning: () => boolean;
  clear: () => void;
}

export const useBackgroundTaskStore = create<BackgroundTaskState>()((set, get) => ({
  tasks: [],
  startTask: ({ id, kind, title, mode }) =>
    set((state) => {
      const task: BackgroundTask = { id, kind, title, status: "running", startedAt: Date.now() };
      if (mode !== undefined) task.mode = mode;
      return { tasks: [...state.tasks.filter((t) => t.id !== id), task] };
    }),
  // A partial update names only what changed: absent fields keep their values.
  updateTask: (id, { title, status }) =>
    set((state) => ({
      tasks: state.tasks.map((t) =>
        t.id === id ? { ...t, title: title ?? t.title, status: status ?? t.status } : t,
      ),
    })),
  completeTask: (id, { status, output, file }) =>
    set((state) => ({
      tasks: state.tasks.map((t) =>
        t.id === id
          ? {
              ...t,
              // A completion without a status still ends the task.
              status: status ?? FINISHED_STATUS,
              endedAt: Date.now(),
              output: output ?? t.output,
              file: file ?? t.file,
            }
          : t,
      ),
    })),
  pendingCount: () => get().tasks.filter((t) => t.status === "running").length,
  hasRunning: () => get().tasks.some((t) => t.status === "running"),
  clear: () => set({ tasks: [] }),
}));

// Per project: another project (or none) selected empties it.
eachProjectEnd(() => useBackgroundTaskStore.getState().clear());
