// "RUN" on a terminal block hands the commands to the terminal panes.
import { useProjectStore } from "../platform/projectStore";
import { useTerminalStore } from "../shell/terminalStore";

type RunCommand = (text: string, folder: string | null) => void;

export function runTerminalText(text: string): void {
  const state = useTerminalStore.getState() as unknown as { runCommand?: RunCommand };
  const projectId = useProjectStore.getState().selectedProjectId;
  const project = useProjectStore.getState().projectList.find((p) => p.id === projectId);
  if (typeof state.runCommand === "function") {
    state.runCommand(text, project?.path ?? null);
  } else {
    console.warn("[terminal] run requested before the terminal panes are available");
  }
}
