// The developer's stream and activity list over a long run. The newest entries are kept in
// full; older ones are kept for paging back with their bulky text cut to a bounded size, so
// memory stays bounded however long the run; only past a far larger count do the oldest go,
// and never a question still waiting for its answer.
import type { StreamEvent } from "../conversation/activityStream";

/** Older than this many of the newest, an entry keeps only a bounded part of its text. */
export const FULL_ENTRIES = 400;
/** The most entries kept at all. */
export const HISTORY_ENTRIES = 4000;
/** An older entry's command output or task output: its last characters. */
export const OLD_OUTPUT_CHARS = 2000;
/** An older file card: its first characters and its first diff lines. */
export const OLD_CONTENT_CHARS = 4000;
export const OLD_HUNK_LINES = 200;

const tail = (text: string, limit: number) =>
  text.length > limit ? text.slice(text.length - limit) : text;

function shortHunks(hunks: unknown[]): unknown[] {
  let left = OLD_HUNK_LINES;
  let cut = false;
  const kept: unknown[] = [];
  for (const hunk of hunks) {
    if (left <= 0) {
      cut = true;
      break;
    }
    const lines = (hunk as { lines?: unknown }).lines;
    if (!Array.isArray(lines)) {
      kept.push(hunk);
      continue;
    }
    if (lines.length > left) {
      kept.push({ ...(hunk as object), lines: lines.slice(0, left) });
      cut = true;
    } else kept.push(hunk);
    left -= lines.length;
  }
  return cut ? kept : hunks;
}

/** The entry with its bulky text cut to the bounds of an older entry; the same when within them. */
export function compactStreamEvent(event: StreamEvent): StreamEvent {
  switch (event.kind) {
    case "terminal":
      return event.output.length > OLD_OUTPUT_CHARS
        ? { ...event, output: tail(event.output, OLD_OUTPUT_CHARS) }
        : event;
    case "background":
      return typeof event.output === "string" && event.output.length > OLD_OUTPUT_CHARS
        ? { ...event, output: tail(event.output, OLD_OUTPUT_CHARS) }
        : event;
    case "code": {
      const content =
        event.content.length > OLD_CONTENT_CHARS
          ? event.content.slice(0, OLD_CONTENT_CHARS)
          : event.content;
      const hunks = event.hunks ? shortHunks(event.hunks) : event.hunks;
      return content === event.content && hunks === event.hunks
        ? event
        : { ...event, content, hunks };
    }
    default:
      return event;
  }
}

const waiting = (event: { kind?: string; status?: string }) =>
  event.kind === "question" && event.status === "pending";

/**
 * Keeps at most `limit` entries, dropping the oldest first but never one that `keep` holds
 * on to; the same list when nothing goes.
 */
export function newestKept<T>(list: T[], limit: number, keep: (entry: T) => boolean): T[] {
  let excess = list.length - limit;
  if (excess <= 0) return list;
  return list.filter((entry) => {
    if (excess > 0 && !keep(entry)) {
      excess -= 1;
      return false;
    }
    return true;
  });
}

/** `list` after entries were added at its end or changed at `changed`: older ones made small. */
export function settleStream(list: StreamEvent[], changedAt?: number): StreamEvent[] {
  let next = list;
  const edge = list.length - FULL_ENTRIES;
  const compactAt = (index: number) => {
    const entry = next[index];
    if (index < 0 || index >= edge || entry === undefined) return;
    const small = compactStreamEvent(entry);
    if (small === entry) return;
    if (next === list) next = list.slice();
    next[index] = small;
  };
  // Appends push one entry past the edge each; a change may touch any older one.
  compactAt(edge - 1);
  if (changedAt !== undefined) compactAt(changedAt);
  return newestKept(next, HISTORY_ENTRIES, waiting);
}
