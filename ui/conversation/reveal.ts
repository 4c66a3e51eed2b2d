// Smooth reveal of streamed agent text: a fast reveal clock grows the revealed
// length, a slower render clock decides what part of it is shown.

export const REVEAL_TICK_MS = 14;
export const RENDER_TICK_MS = 60;
export const IDLE_TICK_LIMIT = 12;

/** Characters revealed by one reveal tick, given how many are still hidden. */
export function revealStep(remaining: number): number {
  if (remaining > 200) return 16;
  if (remaining > 80) return 10;
  if (remaining > 30) return 6;
  return 4;
}

/**
 * A backlog beyond what the steps above clear in about a second (16 characters a tick): a model
 * faster than the steps, or a long reply arriving at once.
 */
export const CATCH_UP_BACKLOG = 1100;
/** While catching up, each tick reveals this fraction of what remains (at least 16 characters). */
export const CATCH_UP_SHARE = 1 / 8;
/** Ticks a late timer may make up at once; beyond that the page was asleep, not busy. */
export const MAX_TICKS_AT_ONCE = 72;

export interface RevealState {
  revealed: number;
  /** Set once the backlog passed `CATCH_UP_BACKLOG`, until everything that arrived is shown. */
  catchingUp: boolean;
}

export const REVEAL_START: RevealState = { revealed: 0, catchingUp: false };

/**
 * One reveal tick toward `fullLength`. At ordinary rates the steps above; a backlog too long for
 * them is caught up in proportion to what remains, so the shown text stays a few ticks behind
 * whatever the rate and a long reply arriving at once shows within a second.
 */
export function nextReveal(state: RevealState, fullLength: number): RevealState {
  const remaining = fullLength - state.revealed;
  if (remaining <= 0) return { revealed: fullLength, catchingUp: false };
  const catchingUp = state.catchingUp || remaining > CATCH_UP_BACKLOG;
  const step = catchingUp
    ? Math.max(revealStep(CATCH_UP_BACKLOG), Math.ceil(remaining * CATCH_UP_SHARE))
    : revealStep(remaining);
  const revealed = Math.min(fullLength, state.revealed + step);
  return { revealed, catchingUp: catchingUp && revealed < fullLength };
}

/**
 * The reveal ticks due at `now` for a clock last advanced to `clock`, and the clock advanced by
 * them: a timer that fired late (a busy page) makes up the ticks it missed, so the reveal keeps
 * its rate; a gap longer than `MAX_TICKS_AT_ONCE` ticks is not made up.
 */
export function ticksDue(clock: number, now: number): { ticks: number; clock: number } {
  const from = Math.max(clock, now - MAX_TICKS_AT_ONCE * REVEAL_TICK_MS);
  const ticks = Math.max(0, Math.floor((now - from) / REVEAL_TICK_MS));
  return { ticks, clock: from + ticks * REVEAL_TICK_MS };
}

/**
 * The text shown for a revealed prefix. While streaming, a word that may still
 * be arriving is held back until the reveal has idled for a while, and a colon-led last line
 * (a section marker still arriving) is withheld.
 */
export function shownText(
  full: string,
  revealed: number,
  streaming: boolean,
  idleTicks: number,
): string {
  let text = full.slice(0, revealed);
  if (!streaming) return text;
  if (idleTicks < IDLE_TICK_LIMIT) {
    const cut = Math.max(text.lastIndexOf(" "), text.lastIndexOf("\n"), text.lastIndexOf("\t"));
    text = cut >= 0 ? text.slice(0, cut + 1) : "";
  }
  const lineStart = text.lastIndexOf("\n") + 1;
  if (text.slice(lineStart).startsWith(":")) text = text.slice(0, lineStart);
  return text;
}
