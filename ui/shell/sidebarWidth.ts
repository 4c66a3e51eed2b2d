// Sidebar widths while dragging their handles.

export const SIDEBAR_MIN_WIDTH = 200;
export const SIDEBAR_MAX_WIDTH = 400;
export const SIDEBAR_COLLAPSED_WIDTH = 48;
export const LEFT_SIDEBAR_START_WIDTH = 260;
export const RIGHT_SIDEBAR_START_WIDTH = 400;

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
