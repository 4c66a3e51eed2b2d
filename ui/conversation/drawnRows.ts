// Which held rows of the chat are drawn: a long history is drawn a few rows at a time as the
// reader comes near them, so that no step draws more than a screenful.

/**
 * A snapshot with a long history draws its newest rows first, and older held rows are drawn
 * this many at a time as the reader comes near them: a screenful per step keeps every step short.
 */
export const DRAW_STEP = 12;

/**
 * Older rows arriving at once beyond this many (more than an ordinary page) are drawn as the
 * reader comes near them rather than all at once.
 */
export const PREPEND_DRAWN_AT_ONCE = 200;

/**
 * The rows to draw, [from, to) of `count` held, for a find hit at `hit` outside the drawn
 * [from, to): a hit next to the drawn rows extends them, one further away gets the rows around
 * it alone.
 */
export function hitWindow(
  hit: number,
  from: number,
  to: number,
  count: number,
): { from: number; to: number } {
  const start = Math.max(0, hit - DRAW_STEP);
  const end = Math.min(count, hit + DRAW_STEP + 1);
  if (hit < from && hit + DRAW_STEP >= from) return { from: start, to };
  if (hit >= to && hit - DRAW_STEP < to) return { from, to: end };
  return { from: start, to: end };
}
