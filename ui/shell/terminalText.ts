// Small text rules of the terminal panes: titles, labels and commands sent to a shell.

const TITLE_LIMIT = 24;
const LABEL_LIMIT = 22;

/** A pane title from the shell's window title, or null to keep the current one. */
export function paneTitleFrom(raw: string): string | null {
  let title = raw.trim();
  if (title === "") return null;
  if (/[/\\]/.test(title) || /\.exe$/i.test(title)) {
    title = (title.split(/[/\\]/).pop() ?? title).replace(/\.exe$/i, "");
  }
  return title.length > TITLE_LIMIT ? `${title.slice(0, TITLE_LIMIT)}…` : title;
}

/** What the pane list shows for a pane without a title. */
export function commandLabel(initialCommand: string | undefined): string {
  if (initialCommand === undefined) return "powershell";
  const line = initialCommand
    .split(/\r?\n/)
    .map((l) => l.trim())
    .find((l) => l !== "");
  if (line === undefined) return "powershell";
  return line.length > LABEL_LIMIT ? `${line.slice(0, LABEL_LIMIT)}…` : line;
}

/** A command as typed into a shell: every line end a CR, and exactly one CR at the end. */
export function commandForShell(command: string): string {
  return `${command.replace(/\r?\n/g, "\r").replace(/\r+$/, "")}\r`;
}

/** Keys the program itself answers, which the terminal widget must let pass (Ctrl+Shift+D). */
export function wantsProgramKey(event: KeyboardEvent): boolean {
  return event.ctrlKey && event.shiftKey && !event.altKey && event.key.toLowerCase() === "d";
}

/**
 * Whether a key press is aimed at a terminal widget. Such keys belong to the program in the
 * pane (Escape in an editor, Ctrl+F in a pager), so window-wide shortcuts leave them alone.
 */
export function isTerminalKeyTarget(event: KeyboardEvent): boolean {
  const target = event.target as Element | null;
  return typeof target?.closest === "function" && target.closest(".xterm") !== null;
}
