// Which project dialog is open, and what finishing one does to the rest of the UI.
import { create } from "zustand";
import { sendProjectSwitch } from "../engine/outbound";
import type { ProjectRecord } from "./api";
import { useProjectStore } from "./projectStore";

export type ProjectDialog =
  | { kind: "create" }
  | { kind: "edit"; project: ProjectRecord }
  | { kind: "delete"; project: ProjectRecord };

export interface ProjectDialogState {
  dialog: ProjectDialog | null;
  openCreate: () => void;
  openEdit: (project: ProjectRecord) => void;
  openDelete: (project: ProjectRecord) => void;
  close: () => void;
}

export const useProjectDialogStore = create<ProjectDialogState>()((set) => ({
  dialog: null,
  openCreate: () => set({ dialog: { kind: "create" } }),
  openEdit: (project) => set({ dialog: { kind: "edit", project } }),
  openDelete: (project) => set({ dialog: { kind: "delete", project } }),
  close: () => set({ dialog: null }),
}));

/** Creates the project and makes it the current one. */
export async function createAndOpenProject(
  name: string,
  description: string,
  location: string,
): Promise<ProjectRecord> {
  const project = await useProjectStore.getState().createProject(name, description, location);
  // The Engine hears of the switch before the other windows do (see `switchToProject`); the
  // last project's stores (chat, plan, configuration, secrets…) empty with its scope.
  sendProjectSwitch(project.id);
  useProjectStore.getState().setSelectedProject(project.id);
  return project;
}
