import { create } from "zustand";
import { api, type ProjectFields, type ProjectRecord } from "./api";
import { endProject } from "../shell/scopes";
import { readKey, removeKey, writeKey } from "./storage";

export const SELECTED_PROJECT_KEY = "norb_selected_project_id";

/**
 * The next start opens no project. For a window that crashed: when the fault is in what the
 * project shows, opening it again at the next start would crash again and lock the user out.
 */
export function forgetSelectionForNextStart(): void {
  removeKey(SELECTED_PROJECT_KEY);
}

export interface ProjectState {
  selectedProjectId: string | null;
  projectList: ProjectRecord[];
  setSelectedProject: (id: string | null) => void;
  fetchProjects: () => Promise<void>;
  createProject: (name: string, description: string, path: string) => Promise<ProjectRecord>;
  updateProject: (id: string, fields: ProjectFields) => Promise<ProjectRecord>;
  removeProject: (id: string) => void;
}

export const useProjectStore = create<ProjectState>()((set, get) => ({
  selectedProjectId: readKey(SELECTED_PROJECT_KEY),
  projectList: [],
  setSelectedProject: (id) => {
    if (id === null) removeKey(SELECTED_PROJECT_KEY);
    else writeKey(SELECTED_PROJECT_KEY, id);
    const changed = get().selectedProjectId !== id;
    set({ selectedProjectId: id });
    // Everything of the project left behind ends with its scope.
    if (changed) endProject();
  },
  fetchProjects: async () => {
    try {
      const list = await api.listProjects();
      set({ projectList: Array.isArray(list) ? list : [] });
    } catch (error) {
      console.warn(
        "[projects] list fetch failed (engine not up yet?) — will retry on WS connect:",
        error,
      );
    }
  },
  createProject: async (name, description, path) => {
    const project = await api.createProject(name, description, path);
    set((state) => ({ projectList: [project, ...state.projectList] }));
    return project;
  },
  updateProject: async (id, fields) => {
    const project = await api.updateProject(id, fields);
    set((state) => ({ projectList: state.projectList.map((p) => (p.id === id ? project : p)) }));
    return project;
  },
  removeProject: (id) => {
    set((state) => ({ projectList: state.projectList.filter((p) => p.id !== id) }));
    if (get().selectedProjectId === id) get().setSelectedProject(null);
  },
}));
