// The frame's hold on the design canvas: its toggle, Ctrl+Shift+C, and the overlay itself,
// loaded only when first opened so it stays out of the first bundle.
import { lazy, Suspense, useEffect } from "react";
import { useProjectStore } from "../../platform/projectStore";
import { useQuarvelViewStore } from "../../shell/quarvelViewStore";
import { supportNavigation } from "../../shell/supportNavigation";
import { RegionBoundary } from "../../shell/RegionBoundary";
import { useCanvasStore } from "../canvasStore";
import { usePresence } from "./motion";

const CanvasOverlay = lazy(() => import("./CanvasOverlay"));

/** The overlay's fade out before it is removed. */
export const CANVAS_FADE_MS = 360;

/** Opens the canvas over the selected project, leaving the Quarvel view and a popped-out support chat. */
export function openCanvas(): void {
  const canvas = useCanvasStore.getState();
  if (canvas.isOpen || useProjectStore.getState().selectedProjectId === null) return;
  useQuarvelViewStore.getState().close();
  supportNavigation.get().closePopout();
  canvas.open();
}

export function toggleCanvas(): void {
  if (useCanvasStore.getState().isOpen) useCanvasStore.getState().close();
  else openCanvas();
}

/** Whether the overlay is in the page: while open and while it fades out. */
export function useCanvasMounted(): boolean {
  return usePresence(
    useCanvasStore((s) => s.isOpen),
    CANVAS_FADE_MS,
  ).mounted;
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

/** The overlay, shown by the layout while the canvas is open or fading out. */
export function CanvasView() {
  return (
    <RegionBoundary area="canvas">
      <Suspense fallback={null}>
        <CanvasOverlay />
      </Suspense>
    </RegionBoundary>
  );
}
