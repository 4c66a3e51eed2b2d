// Remembers where each command typed into a pane starts in its buffer, so the
// Engine can ask what the user's terminals ran and printed.
import { setTerminalTracker, type TrackedCommand } from "./terminalRequests";

/** The parts of a terminal widget the tracker reads; the page and headless widgets both fit. */
export interface TrackedLine {
  readonly isWrapped: boolean;
  translateToString(trimRight?: boolean): string;
}

export interface TrackedBuffer {
  readonly length: number;
  readonly baseY: number;
  readonly cursorY: number;
  getLine(y: number): TrackedLine | undefined;
}

export interface TrackedMarker {
  readonly line: number;
  readonly isDisposed: boolean;
  dispose(): void;
}

/**
 * Commands and their output live in the normal buffer; a full-screen program (an editor, a
 * pager) draws on the alternate one, which the tracker neither reads nor marks.
 */
export interface TrackedTerminal {
  readonly buffer: { readonly active: { readonly type: string }; readonly normal: TrackedBuffer };
  registerMarker(cursorYOffset?: number): TrackedMarker | undefined;
}

interface Mark {
  marker: TrackedMarker;
  text?: string;
}

export const MAX_MARKS = 80;
const OVERRIDE_SEARCH_LINES = 60;
const OUTPUT_LIMIT = 6000;
const OUTPUT_HEAD = 2000;
const OUTPUT_TAIL = 4000;
const WHOLE_LIMIT = 15000;

const panes = new Map<string, { term: TrackedTerminal; marks: Mark[] }>();

export function trackPane(paneId: string, term: TrackedTerminal): void {
  panes.set(paneId, { term, marks: [] });
}

export function untrackPane(paneId: string): void {
  const entry = panes.get(paneId);
  entry?.marks.forEach((m) => m.marker.dispose());
  panes.delete(paneId);
}

function liveMarks(entry: { marks: Mark[] }): Mark[] {
  entry.marks = entry.marks.filter((m) => !m.marker.isDisposed);
  return entry.marks;
}

/** Marks the cursor's line as the start of a command; `text` names it when it was not typed. */
export function markCommand(paneId: string, text?: string): void {
  const entry = panes.get(paneId);
  // Enter inside a full-screen program starts no shell command.
  if (!entry || entry.term.buffer.active.type !== "normal") return;
  const marks = liveMarks(entry);
  const marker = entry.term.registerMarker(0);
  if (!marker) return;
  marks.push(text === undefined ? { marker } : { marker, text });
  while (marks.length > MAX_MARKS) marks.shift()?.marker.dispose();
}

const PROMPTS = [/^PS [^>]*> ?/, /^[A-Za-z]:\\[^>]*> ?/, /^[^$#%❯>]{0,40}[$#%❯] /];

export function stripPrompt(line: string): string {
  for (const prompt of PROMPTS) {
    const match = prompt.exec(line);
    if (match) return line.slice(match[0].length);
  }
  return line;
}

function lineText(buffer: TrackedBuffer, y: number): string {
  return buffer.getLine(y)?.translateToString(true) ?? "";
}

/**
 * The logical line holding buffer line `y`: from its first line through its soft-wrapped
 * continuations (a command typed past the edge leaves the cursor on a continuation).
 */
function logicalLine(buffer: TrackedBuffer, y: number): { text: string; end: number } {
  let start = y;
  while (start > 0 && buffer.getLine(start)?.isWrapped === true) start -= 1;
  let text = buffer.getLine(start)?.translateToString(false) ?? "";
  let end = start;
  while (end + 1 < buffer.length && buffer.getLine(end + 1)?.isWrapped === true) {
    end += 1;
    text += buffer.getLine(end)?.translateToString(false) ?? "";
  }
  return { text, end };
}

function dropTrailingBlank(lines: string[]): string[] {
  let n = lines.length;
  while (n > 0 && (lines[n - 1] ?? "").trim() === "") n -= 1;
  return lines.slice(0, n);
}

export function cutOutput(text: string): string {
  if (text.length <= OUTPUT_LIMIT) return text;
  const trimmed = text.length - OUTPUT_LIMIT;
  return `${text.slice(0, OUTPUT_HEAD)}\n… [${trimmed} chars trimmed] …\n${text.slice(-OUTPUT_TAIL)}`;
}

/** The shell is back at an empty prompt on this line. */
function isBarePrompt(line: string): boolean {
  const stripped = stripPrompt(line);
  return stripped !== line && stripped.trim() === "";
}

export function commandsOf(paneId: string): TrackedCommand[] {
  const entry = panes.get(paneId);
  if (!entry) return [];
  const buffer = entry.term.buffer.normal;
  const marks = liveMarks(entry);
  const commands: TrackedCommand[] = [];
  marks.forEach((mark, index) => {
    let command: string;
    let end: number;
    const at = mark.marker.line;
    if (mark.text !== undefined) {
      command = mark.text;
      const firstLine = (mark.text.split("\n")[0] ?? "").trim();
      let line = at;
      const last = Math.min(buffer.length - 1, at + OVERRIDE_SEARCH_LINES);
      for (let y = at; y <= last; y += 1) {
        if (lineText(buffer, y).includes(firstLine)) {
          line = y;
          break;
        }
      }
      end = logicalLine(buffer, line).end;
    } else {
      const logical = logicalLine(buffer, at);
      // The prompt goes first: a bare "$ " trimmed to "$" would no longer look like one.
      command = stripPrompt(logical.text).trim();
      end = logical.end;
      if (command === "") return;
    }
    const next = marks[index + 1];
    let stop: number;
    if (next !== undefined) {
      stop = next.marker.line - 1;
    } else {
      stop = buffer.length - 1;
      // The prompt the shell printed after the command is not part of its output.
      const cursorLine = buffer.baseY + buffer.cursorY;
      if (cursorLine > end && isBarePrompt(lineText(buffer, cursorLine))) stop = cursorLine - 1;
    }
    const lines: string[] = [];
    for (let y = end + 1; y <= stop; y += 1) lines.push(lineText(buffer, y));
    commands.push({ command, output: cutOutput(dropTrailingBlank(lines).join("\n")) });
  });
  return commands;
}

export function wholeBufferOf(paneId: string): string {
  const entry = panes.get(paneId);
  if (!entry) return "";
  const buffer = entry.term.buffer.normal;
  const lines: string[] = [];
  for (let y = 0; y < buffer.length; y += 1) lines.push(lineText(buffer, y));
  const text = dropTrailingBlank(lines).join("\n");
  if (text.length <= WHOLE_LIMIT) return text;
  return `[… ${text.length - WHOLE_LIMIT} earlier chars trimmed]\n${text.slice(-WHOLE_LIMIT)}`;
}

setTerminalTracker({
  isRegistered: (paneId) => panes.has(paneId),
  commands: commandsOf,
  wholeBuffer: wholeBufferOf,
});
