// Answers to the Engine's questions about the user's terminals: which exist,
// and what their recent commands printed.
import { AGENT_PANE_ID, emptyProjectTerminals, useTerminalStore } from "./terminalStore";

export interface TrackedCommand {
  command: string;
  /** The command's output, already cut to its reporting size. */
  output: string;
}

/** What the pane views know about the commands typed into each live pane. */
export interface TerminalTracker {
  isRegistered: (paneId: string) => boolean;
  commands: (paneId: string) => TrackedCommand[];
  wholeBuffer: (paneId: string) => string;
}

const noTracker: TerminalTracker = {
  isRegistered: () => false,
  commands: () => [],
  wholeBuffer: () => "",
};

let tracker: TerminalTracker = noTracker;

/** Installed by the pane views once they track commands. */
export function setTerminalTracker(replacement: TerminalTracker | undefined): void {
  tracker = replacement ?? noTracker;
}

const LINE_LIMIT = 160;

function firstOutputLines(output: string): string[] {
  return output
    .split("\n")
    .map((line) => line.trimEnd())
    .filter((line) => line.trim() !== "")
    .slice(0, 2)
    .map((line) => (line.length > LINE_LIMIT ? `${line.slice(0, LINE_LIMIT)}…` : line));
}

function currentTerminals() {
  const { projectId, byProject } = useTerminalStore.getState();
  return projectId !== null
    ? (byProject[projectId] ?? emptyProjectTerminals())
    : emptyProjectTerminals();
}

export function terminalListResult(requestId: unknown): Record<string, unknown> {
  const value = currentTerminals();
  const viewingAgent = value.activePaneId === AGENT_PANE_ID;
  const terminals = value.groups.flatMap((group) =>
    group.panes.map((pane, position) => {
      const commands = tracker.commands(pane.id);
      return {
        id: pane.id,
        title: group.panes.length > 1 ? `${group.title} (split ${position + 1})` : group.title,
        pane_title: pane.title ?? "",
        active: !viewingAgent && value.activePaneId === pane.id,
        running: tracker.isRegistered(pane.id),
        tracked_commands: commands.length,
        recent: commands.slice(-2).map((c) => ({
          command: c.command,
          output_first_lines: firstOutputLines(c.output),
        })),
      };
    }),
  );
  return {
    request_id: requestId,
    dock_open: value.open,
    viewing_agent_terminal: viewingAgent,
    terminals,
  };
}

const NO_COMMANDS_NOTE =
  "No commands tracked this session (tracking starts when the terminal opens; a terminal restored after a reload has none) — use whole_buffer: true to read its content.";

export function terminalReadResult(data: Record<string, unknown>): Record<string, unknown> {
  const id = String(data.terminal_id ?? "");
  const base = { request_id: data.request_id };
  const value = currentTerminals();
  let found: { title: string; paneTitle?: string } | null = null;
  for (const group of value.groups) {
    const pane = group.panes.find((p) => p.id === id);
    if (pane) found = { title: group.title, paneTitle: pane.title };
  }
  if (found === null) {
    return {
      ...base,
      found: false,
      error: `No terminal instance "${id}" in this project — call list_terminals for the current ids.`,
    };
  }
  if (!tracker.isRegistered(id)) {
    return { ...base, found: false, error: `Terminal "${id}" isn't running in this session yet.` };
  }
  const commands = tracker.commands(id);
  const title = found.paneTitle ? `${found.title} · ${found.paneTitle}` : found.title;
  const head = { ...base, found: true, id, title, tracked_commands: commands.length };
  if (data.whole_buffer === true) return { ...head, whole: tracker.wholeBuffer(id) };
  const last = typeof data.last_commands === "number" ? data.last_commands : 1;
  const withOutput = data.include_output !== false;
  const entries = commands
    .slice(-Math.max(1, last))
    .map((c) => (withOutput ? { command: c.command, output: c.output } : { command: c.command }));
  const result: Record<string, unknown> = { ...head, entries };
  if (commands.length === 0) result.note = NO_COMMANDS_NOTE;
  return result;
}
