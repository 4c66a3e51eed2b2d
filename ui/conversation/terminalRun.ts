// "RUN" on a terminal block hands the commands to the terminal panes, in the project's folder.
import { useProjectStore } from "../platform/projectStore";
import { useTerminalStore } from "../shell/terminalStore";

export function runTerminalText(text: string): void {
  const { selectedProjectId, projectList } = useProjectStore.getState();
  const project = projectList.find((p) => p.id === selectedProjectId);
  useTerminalStore.getState().runCommand(text, project?.path ?? null);
}
