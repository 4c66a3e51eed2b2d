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
