// Effects of Engine messages that reach beyond the stores: other windows,
// desktop notifications, a page reload. The shell installs its routines here;
// the defaults keep the link usable on its own (tests, a plain browser).
import { useProjectStore } from "../platform/projectStore";
import { sendProjectSwitch } from "./outbound";

export interface WindowEffects {
  /** Opens or focuses the versions window. */
  openVersionsWindow: () => void;
  reloadWindow: () => void;
  postNotification: (title: string, body?: string, onClick?: () => void) => void;
  /** Makes `projectId` the current project (from a notification click). */
  openProject: (projectId: string) => void;
}

/**
 * Tells the Engine, then selects the project (its predecessor's stores empty with its scope).
 * In that order: the stored selection tells the other windows, which then ask the Engine about
 * its current project on links of their own, and the switch must be on its way before them.
 */
function switchToProject(projectId: string): void {
  if (useProjectStore.getState().selectedProjectId === projectId) return;
  sendProjectSwitch(projectId);
  useProjectStore.getState().setSelectedProject(projectId);
}

const defaults: WindowEffects = {
  openVersionsWindow: () => console.warn("[Versions] window opener not installed"),
  reloadWindow: () => window.location.reload(),
  postNotification: () => undefined,
  openProject: switchToProject,
};

export const windowEffects: WindowEffects = { ...defaults };

/** Replaces some effects; undefined restores every default. */
export function setWindowEffects(replacement: Partial<WindowEffects> | undefined): void {
  Object.assign(windowEffects, defaults, replacement ?? {});
}
