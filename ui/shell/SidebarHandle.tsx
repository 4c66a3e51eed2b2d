import { useRef, type PointerEvent } from "react";
import { useLayoutStore, type Side } from "./layoutStore";
import { draggedWidth } from "./sidebarWidth";

/**
 * The 12 px strip on a sidebar's inner edge that resizes it. `shownWidth` is the width the sidebar
 * is drawn at when that differs from its stored width; a drag starts from what the user sees.
 */
export function SidebarHandle({ side, shownWidth }: { side: Side; shownWidth?: number }) {
  const start = useRef<{ x: number; width: number } | null>(null);
  const onPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    if (event.button !== 0) return;
    event.preventDefault();
    try {
      event.currentTarget.setPointerCapture(event.pointerId);
    } catch {
      // no pointer capture: the drag still follows while the pointer stays over the handle
    }
    start.current = {
      x: event.clientX,
      width: shownWidth ?? useLayoutStore.getState()[side].width,
    };
    useLayoutStore.getState().setResizing(side, true);
  };
  const onPointerMove = (event: PointerEvent<HTMLDivElement>) => {
    if (!start.current) return;
    useLayoutStore
      .getState()
      .setWidth(side, draggedWidth(side, start.current.width, start.current.x, event.clientX));
  };
  const onPointerUp = (event: PointerEvent<HTMLDivElement>) => {
    if (!start.current) return;
    start.current = null;
    try {
      event.currentTarget.releasePointerCapture(event.pointerId);
    } catch {
      // already released
    }
    useLayoutStore.getState().setResizing(side, false);
  };
  return (
    <div
      className={`sidebar-handle sidebar-handle--${side}`}
      role="separator"
      aria-orientation="vertical"
      aria-label="Resize sidebar"
      data-testid={`${side}-sidebar-handle`}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerUp}
      onPointerCancel={onPointerUp}
    />
  );
}
