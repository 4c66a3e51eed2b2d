// The frame's hold on the design canvas: its toggle, Ctrl+Shift+C, and the overlay itself,
// loaded only when first opened so it stays out of the first bundle.
import { lazy, Suspense, useEffect } from "react";
import { useProjectStore } from "../../platform/projectStore";
import { useQuarvelViewStore } from "../../shell/quarvelViewStore";
import { supportNavigation } from "../../shell/supportNavigation";
import { useCanvasStore } from "../canvasStore";

const CanvasOverlay = lazy(() => import("./CanvasOverlay"));

/** Opens or closes the canvas; opening first leaves the Quarvel view and a popped-out support chat. */
export function toggleCanvas(): void {
  const canvas = useCanvasStore.getState();
  if (canvas.isOpen) {
    canvas.close();
    return;
  }
  if (useProjectStore.getState().selectedProjectId === null) return;
  useQuarvelViewStore.getState().close();
  supportNavigation.get().closePopout();
  canvas.open();
}

export function isCanvasShortcut(event: KeyboardEvent): boolean {
  return (
    (event.ctrlKey || event.metaKey) &&
    event.shiftKey &&
    !event.altKey &&
    event.key.toLowerCase() === "c"
  );
}

/** Ctrl+Shift+C toggles the canvas; in a terminal the keys keep copying. */
export function CanvasShortcut() {
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (!isCanvasShortcut(event) || event.defaultPrevented) return;
      if ((event.target as Element | null)?.closest?.(".xterm")) return;
      if (useProjectStore.getState().selectedProjectId === null) return;
      event.preventDefault();
      toggleCanvas();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
  return null;
}

/** The overlay, shown by the layout while the canvas is open. */
export function CanvasView() {
  return (
    <Suspense fallback={null}>
      <CanvasOverlay />
    </Suspense>
  );
}
