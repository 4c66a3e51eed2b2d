// The release notes of an update the closing screen handed to the installer, kept
// until the updated program has greeted the user with them (at most twice).
import { readJsonKey, removeKey, writeJsonKey } from "../platform/storage";

export const PENDING_NOTES_KEY = "norb_pending_update_notes";
/** After this many showings the card is not shown again, dismissed or not. */
export const NOTES_SHOW_LIMIT = 2;

export interface PendingNotes {
  version: string;
  notes: string;
}

export function rememberPendingNotes(version: string, notes: string): void {
  writeJsonKey(PENDING_NOTES_KEY, { version, notes });
}

export function forgetPendingNotes(): void {
  removeKey(PENDING_NOTES_KEY);
}

/**
 * The notes to show at this start, counting the showing. They are dropped when the running
 * version is not the one they announce (the install failed or was cancelled), when it cannot
 * be read, or when they were shown twice already.
 */
export function takePendingNotes(runningVersion: string | null): PendingNotes | null {
  const stored = readJsonKey(PENDING_NOTES_KEY);
  if (stored === null || typeof stored !== "object") return null;
  const record = stored as Record<string, unknown>;
  if (typeof record.version !== "string") return null;
  const shown = typeof record.shown === "number" ? record.shown : 0;
  if (runningVersion !== record.version || shown >= NOTES_SHOW_LIMIT) {
    forgetPendingNotes();
    return null;
  }
  const notes = typeof record.notes === "string" ? record.notes : "";
  writeJsonKey(PENDING_NOTES_KEY, { ...record, shown: shown + 1 });
  return { version: record.version, notes };
}
