// Which menu item a key moves to: the arrow keys step through the items that can be chosen,
// wrapping at both ends; Home and End jump to the first and last.

export type MenuMove = "next" | "previous" | "first" | "last";

const MOVES: Record<string, MenuMove> = {
  ArrowDown: "next",
  ArrowUp: "previous",
  Home: "first",
  End: "last",
};

export function menuMoveFor(key: string): MenuMove | null {
  return Object.hasOwn(MOVES, key) ? (MOVES[key] as MenuMove) : null;
}

/**
 * The index to focus among `enabled` (one flag per item), moving from `from` (-1 when no item
 * has focus); null when no item can take it.
 */
export function menuTarget(
  enabled: readonly boolean[],
  from: number,
  move: MenuMove,
): number | null {
  const count = enabled.length;
  if (!enabled.some(Boolean)) return null;
  if (move === "first" || move === "last") {
    const start = move === "first" ? -1 : count;
    return menuTarget(enabled, start, move === "first" ? "next" : "previous");
  }
  const step = move === "next" ? 1 : -1;
  let at = from < 0 && step < 0 ? count : from;
  for (let i = 0; i < count; i += 1) {
    at = (at + step + count) % count;
    if (enabled[at]) return at;
  }
  return null;
}
