// Ctrl+Shift+D and the terminal toggle, which depend on the developer layout:
// in the dock layout the terminal is one of the dock's tabs.
import { useProjectStore } from "../../platform/projectStore";
import { useTerminalStore } from "../../shell/terminalStore";
import { useCanvasStore } from "../canvasStore";
import { useDevLayoutStore } from "../devLayoutStore";
import { useDevStore } from "../devStore";

function panelOpen(): boolean {
  const t = useTerminalStore.getState();
  return t.projectId !== null && (t.byProject[t.projectId]?.open ?? false);
}

function ensureProject(projectId: string): void {
  const terminals = useTerminalStore.getState();
  if (terminals.projectId !== projectId) terminals.loadForProject(projectId);
}

/** The terminal toggle of the status bar and Ctrl+`, for a project's folder. */
export function toggleTerminalFor(projectId: string, cwd: string | null): void {
  ensureProject(projectId);
  const terminals = useTerminalStore.getState();
  const open = panelOpen();
  if (useCanvasStore.getState().isOpen || useDevLayoutStore.getState().layout === "stream") {
    if (open) terminals.closePanel();
    else terminals.openPanel({ cwd });
    return;
  }
  const dev = useDevStore.getState();
  if ((dev.devPhaseActive || open) && dev.devActiveTab === "shell") {
    if (open) terminals.closePanel();
    dev.setDevPhaseActive(false);
  } else {
    terminals.openPanel({ cwd });
  }
}

/** Opens or closes the whole dock (dock layout). */
export function toggleDevDock(): void {
  const dev = useDevStore.getState();
  const open = panelOpen();
  if (dev.devPhaseActive || open) {
    if (open) useTerminalStore.getState().closePanel();
    dev.setDevPhaseActive(false);
  } else {
    dev.setDevPhaseActive(true);
  }
}

export function isDevDockShortcut(event: KeyboardEvent): boolean {
  return event.ctrlKey && event.shiftKey && !event.altKey && event.code === "KeyD";
}

export function installDevDockShortcut(doc: Document = document): () => void {
  const onKey = (event: KeyboardEvent) => {
    if (!isDevDockShortcut(event)) return;
    event.preventDefault();
    if (useDevLayoutStore.getState().layout === "dock") {
      toggleDevDock();
      return;
    }
    const projectId = useProjectStore.getState().selectedProjectId;
    if (projectId) toggleTerminalFor(projectId, null);
  };
  doc.addEventListener("keydown", onKey);
  return () => doc.removeEventListener("keydown", onKey);
}
