// Sidebar widths while dragging their handles.

export const SIDEBAR_MIN_WIDTH = 200;
export const SIDEBAR_MAX_WIDTH = 400;
export const SIDEBAR_COLLAPSED_WIDTH = 48;
export const LEFT_SIDEBAR_START_WIDTH = 260;
export const RIGHT_SIDEBAR_START_WIDTH = 400;

/** Room the centre panel keeps on a narrow window before the right sidebar gives way. */
export const CENTER_MIN_WIDTH = 300;

export function clampSidebarWidth(width: number): number {
  return Math.min(SIDEBAR_MAX_WIDTH, Math.max(SIDEBAR_MIN_WIDTH, width));
}

/**
 * The width while dragging: the start width plus the pointer's movement
 * towards the window's centre (rightwards for the left sidebar, leftwards for
 * the right one).
 */
export function draggedWidth(
  side: "left" | "right",
  startWidth: number,
  startX: number,
  x: number,
): number {
  const moved = side === "left" ? x - startX : startX - x;
  return clampSidebarWidth(startWidth + moved);
}

/**
 * The width the right sidebar is drawn at: its own width, narrowed (never below the minimum) while
 * the window is too narrow to leave the centre its room. The chosen width comes back when the
 * window grows.
 */
export function fittedRightWidth(width: number, windowWidth: number, leftShown: number): number {
  return Math.max(SIDEBAR_MIN_WIDTH, Math.min(width, windowWidth - leftShown - CENTER_MIN_WIDTH));
}
