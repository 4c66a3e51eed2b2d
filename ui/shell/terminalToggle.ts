// The terminal panel's toggle, shared by the status bar and Ctrl+`. The
// terminal panes install the real routine; until then the toggle does nothing.
import { useProjectStore } from "../platform/projectStore";
import { useTerminalStore } from "./terminalStore";

let toggle: (projectId: string) => void = () => undefined;

export function setTerminalToggle(routine: ((projectId: string) => void) | undefined): void {
  toggle = routine ?? (() => undefined);
}

/** Toggles the terminal panel for the selected project's folder. */
export function toggleTerminalPanel(): void {
  const projectId = useProjectStore.getState().selectedProjectId;
  if (projectId) toggle(projectId);
}

/** Whether the selected project's terminal panel is showing. */
export function useTerminalShowing(): boolean {
  const projectId = useProjectStore((state) => state.selectedProjectId);
  return useTerminalStore((state) =>
    projectId !== null && state.projectId === projectId
      ? (state.byProject[projectId]?.open ?? false)
      : false,
  );
}

/** Ctrl + backquote (without Shift or Alt) toggles the terminal panel. */
export function isTerminalShortcut(event: KeyboardEvent): boolean {
  return (
    event.ctrlKey &&
    !event.shiftKey &&
    !event.altKey &&
    (event.code === "Backquote" || event.key === "`")
  );
}

export function installTerminalShortcut(doc: Document = document): () => void {
  const onKey = (event: KeyboardEvent) => {
    if (!isTerminalShortcut(event)) return;
    event.preventDefault();
    toggleTerminalPanel();
  };
  doc.addEventListener("keydown", onKey);
  return () => doc.removeEventListener("keydown", onKey);
}
