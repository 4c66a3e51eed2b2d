// Effects of Engine messages that reach beyond the stores: other windows,
// desktop notifications, a page reload. The shell installs its routines here;
// the defaults keep the link usable on its own (tests, a plain browser).
import { useConversationStore } from "../conversation/conversationStore";
import { useDesignerConversationStore } from "../conversation/designerConversationStore";
import { useConfigStore } from "../platform/configStore";
import { useProjectStore } from "../platform/projectStore";
import { useSecretsStore } from "../platform/secretsStore";
import { useCanvasStore } from "../workspace/canvasStore";
import { useDevStore } from "../workspace/devStore";
import { useLifecycleStore } from "../workspace/lifecycleStore";
import { useTestSummaryStore } from "../workspace/testSummaryStore";
import { sendProjectSwitch } from "./outbound";

export interface WindowEffects {
  /** Opens or focuses the versions window. */
  openVersionsWindow: () => void;
  reloadWindow: () => void;
  postNotification: (title: string, body?: string, onClick?: () => void) => void;
  /** Makes `projectId` the current project (from a notification click). */
  openProject: (projectId: string) => void;
}

/** Clears the per-project stores, selects the project and tells the Engine. */
function switchToProject(projectId: string): void {
  if (useProjectStore.getState().selectedProjectId === projectId) return;
  useConversationStore.getState().clear();
  useDesignerConversationStore.getState().clear();
  useCanvasStore.getState().clear();
  useLifecycleStore.getState().clear();
  useDevStore.getState().clear();
  useConfigStore.getState().reset();
  useSecretsStore.getState().reset();
  useTestSummaryStore.getState().clear();
  useProjectStore.getState().setSelectedProject(projectId);
  sendProjectSwitch(projectId);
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
