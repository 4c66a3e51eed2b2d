// Saved screen text of the terminal panes, so a reload or restart shows what
// the panes showed. The page's storage is shared with drafts and settings, so
// the saved text has a total cap well under the origin's storage limit.
import { readJsonKey, writeJsonKey } from "../platform/storage";

export const SCROLLBACK_KEY = "norb_terminal_scrollback";

/**
 * Total characters of saved screen text. WebKit gives an origin about 5.2 million characters of
 * local storage in all (measured: 5 MiB); this leaves four fifths of it to drafts and settings.
 */
export const SCROLLBACK_TOTAL_CAP = 1_000_000;

/** Lines of scrollback tried in turn when a pane's full text does not fit under the cap. */
export const SCROLLBACK_LINE_STEPS = [5000, 1000, 200, 0];

export const SCROLLBACK_SAVE_MS = 2000;

/**
 * A pane still printing is saved once its output has paused this long: serializing a full
 * scrollback costs a flood of output a good share of its frames, and the text changes again at once.
 */
export const SCROLLBACK_QUIET_MS = 1000;

/** A pane that never pauses is still saved this often. */
export const SCROLLBACK_MAX_DEFER_MS = 10_000;

/** Serializes a pane's buffer with at most `scrollbackLines` lines above the screen. */
export type PaneSerializer = (scrollbackLines: number) => string;

interface SaverState {
  saved: Record<string, string> | null;
  serializers: Map<string, PaneSerializer>;
  /** Panes changed since their last save: when the first unsaved change and the last came. */
  changed: Map<string, { first: number; last: number }>;
  started: boolean;
}

const state: SaverState = {
  saved: null,
  serializers: new Map(),
  changed: new Map(),
  started: false,
};

function savedMap(): Record<string, string> {
  if (state.saved === null) {
    const raw = readJsonKey(SCROLLBACK_KEY);
    const map: Record<string, string> = {};
    if (raw !== null && typeof raw === "object" && !Array.isArray(raw)) {
      for (const [id, text] of Object.entries(raw)) if (typeof text === "string") map[id] = text;
    }
    state.saved = map;
  }
  return state.saved;
}

function write(): void {
  writeJsonKey(SCROLLBACK_KEY, savedMap());
}

/** Drops saved text of every pane not in `knownIds`; run when the stored layout is read. */
export function pruneScrollback(knownIds: ReadonlySet<string>): void {
  const map = savedMap();
  const stale = Object.keys(map).filter((id) => !knownIds.has(id));
  if (stale.length === 0) return;
  for (const id of stale) delete map[id];
  write();
}

/** Forgets the saved text of killed panes at once. */
export function dropScrollback(paneIds: readonly string[]): void {
  const map = savedMap();
  let removed = false;
  for (const id of paneIds) {
    state.changed.delete(id);
    if (Object.hasOwn(map, id)) {
      delete map[id];
      removed = true;
    }
  }
  if (removed) write();
}

/** The saved text for a pane being restored; it stays saved until the pane changes or dies. */
export function savedScrollback(paneId: string): string | undefined {
  const map = savedMap();
  return Object.hasOwn(map, paneId) ? map[paneId] : undefined;
}

export function registerSerializer(paneId: string, serialize: PaneSerializer): void {
  state.serializers.set(paneId, serialize);
}

export function unregisterSerializer(paneId: string): void {
  state.serializers.delete(paneId);
  state.changed.delete(paneId);
}

/** The pane's text changed since its last save. */
export function markScrollbackChanged(paneId: string, now: number = Date.now()): void {
  if (!state.serializers.has(paneId)) return;
  const times = state.changed.get(paneId);
  if (times) times.last = now;
  else state.changed.set(paneId, { first: now, last: now });
}

function totalLength(map: Record<string, string>): number {
  let total = 0;
  for (const text of Object.values(map)) total += text.length;
  return total;
}

/** Saves the panes whose text changed; unchanged panes are not serialized again. */
export function saveScrollback(): void {
  savePanes([...state.changed.keys()]);
}

/** The timed save: changed panes whose output has paused, or has gone on too long unsaved. */
export function saveSettledScrollback(now: number = Date.now()): void {
  const due = [...state.changed]
    .filter(
      ([, t]) => now - t.last >= SCROLLBACK_QUIET_MS || now - t.first >= SCROLLBACK_MAX_DEFER_MS,
    )
    .map(([paneId]) => paneId);
  savePanes(due);
}

function savePanes(paneIds: readonly string[]): void {
  if (paneIds.length === 0) return;
  const map = savedMap();
  let total = totalLength(map);
  let changed = false;
  for (const paneId of paneIds) {
    state.changed.delete(paneId);
    const serialize = state.serializers.get(paneId);
    if (serialize === undefined) continue;
    const old = map[paneId]?.length ?? 0;
    for (const lines of SCROLLBACK_LINE_STEPS) {
      let text: string;
      try {
        text = serialize(lines);
      } catch {
        break;
      }
      if (text === "") break;
      if (total - old + text.length < SCROLLBACK_TOTAL_CAP) {
        map[paneId] = text;
        total += text.length - old;
        changed = true;
        break;
      }
    }
  }
  if (changed) write();
}

/** Saves settled panes every 2 s, and all changed panes when the page goes away; once per window. */
export function startScrollbackSaver(win: Window = window): void {
  if (state.started) return;
  state.started = true;
  win.setInterval(() => saveSettledScrollback(), SCROLLBACK_SAVE_MS);
  win.addEventListener("beforeunload", saveScrollback);
  win.addEventListener("pagehide", saveScrollback);
  win.document.addEventListener("visibilitychange", () => {
    if (win.document.visibilityState === "hidden") saveScrollback();
  });
}

/** Forgets everything held in memory, for tests. */
export function resetScrollbackForTesting(): void {
  state.saved = null;
  state.serializers.clear();
  state.changed.clear();
}
