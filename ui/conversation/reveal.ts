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

/** The revealed length after one reveal tick toward `fullLength`. */
export function nextRevealed(revealed: number, fullLength: number): number {
  if (revealed >= fullLength) return fullLength;
  return Math.min(fullLength, revealed + revealStep(fullLength - revealed));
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
