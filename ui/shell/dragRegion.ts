// Elements marked with data-drag-region move the window when pressed with the
// primary button and toggle maximize on double-click; controls inside them
// (buttons, inputs, links) keep their own behaviour.
import { appWindow } from "./window";

export const DRAG_REGION_ATTRIBUTE = "data-drag-region";

const INTERACTIVE = "button, a, input, textarea, select, [role='button'], [data-no-drag]";

export function isInDragRegion(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  const region = target.closest(`[${DRAG_REGION_ATTRIBUTE}]`);
  if (!region) return false;
  const control = target.closest(INTERACTIVE);
  return !control || !region.contains(control);
}

export function installDragRegions(doc: Document = document): () => void {
  const onMouseDown = (event: MouseEvent) => {
    if (event.button !== 0 || event.detail > 1 || !isInDragRegion(event.target)) return;
    event.preventDefault();
    void appWindow.startDragging();
  };
  const onDoubleClick = (event: MouseEvent) => {
    if (event.button !== 0 || !isInDragRegion(event.target)) return;
    void appWindow.toggleMaximize();
  };
  doc.addEventListener("mousedown", onMouseDown);
  doc.addEventListener("dblclick", onDoubleClick);
  return () => {
    doc.removeEventListener("mousedown", onMouseDown);
    doc.removeEventListener("dblclick", onDoubleClick);
  };
}
