// Where a menu and its submenus go so that they stay inside the window.

/** Gap kept between a menu and every window edge. */
export const MENU_EDGE_MARGIN = 8;
/** Room a submenu needs to the right of its row before it flips left. */
export const SUBMENU_ROOM = 170;

export interface Box {
  width: number;
  height: number;
}

/** The menu's top-left corner: the requested point, moved to stay `MENU_EDGE_MARGIN` inside. */
export function placeMenu(
  point: { x: number; y: number },
  menu: Box,
  viewport: Box,
): { x: number; y: number } {
  const clamp = (value: number, size: number, limit: number) =>
    Math.max(MENU_EDGE_MARGIN, Math.min(value, limit - MENU_EDGE_MARGIN - size));
  return {
    x: clamp(point.x, menu.width, viewport.width),
    y: clamp(point.y, menu.height, viewport.height),
  };
}

/** Which side of its row a submenu opens on. */
export function submenuSide(rowRight: number, viewportWidth: number): "right" | "left" {
  return rowRight + SUBMENU_ROOM > viewportWidth ? "left" : "right";
}

export interface Anchor {
  left: number;
  top: number;
  width: number;
  bottom: number;
}

export interface DropdownPlacement {
  left: number;
  width: number;
  top?: number;
  bottom?: number;
  maxHeight: number;
}

/**
 * A list that drops from its button, as wide as the button: below it when `room` fits there or
 * there is more space below than above, else above it; shifted and shortened to stay inside.
 * The result is in window coordinates, for a fixed-position element on the page's body.
 */
export function placeDropdown(
  anchor: Anchor,
  viewport: Box,
  room: number,
  gap: number,
): DropdownPlacement {
  const width = Math.min(anchor.width, viewport.width - 2 * MENU_EDGE_MARGIN);
  const left = Math.max(
    MENU_EDGE_MARGIN,
    Math.min(anchor.left, viewport.width - MENU_EDGE_MARGIN - width),
  );
  const below = viewport.height - anchor.bottom - gap - MENU_EDGE_MARGIN;
  const above = anchor.top - gap - MENU_EDGE_MARGIN;
  if (below < room && above > below) {
    return {
      left,
      width,
      bottom: viewport.height - anchor.top + gap,
      maxHeight: Math.max(0, Math.min(room, above)),
    };
  }
  return {
    left,
    width,
    top: anchor.bottom + gap,
    maxHeight: Math.max(0, Math.min(room, below)),
  };
}
