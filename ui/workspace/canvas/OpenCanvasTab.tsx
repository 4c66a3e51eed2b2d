// The "Open Canvas" tab on the chat input's edge, there while the project is in its design
// phase. It slides in and out with the phase and stands lifted while the canvas is open.
import { Icon } from "../../shell/icons";
import { useCanvasStore } from "../canvasStore";
import { useLifecycleStore } from "../lifecycleStore";
import { openCanvas } from "./CanvasSlot";
import { usePresence } from "./motion";
import "./openCanvasTab.css";

export const TAB_SLIDE_MS = 320;

export function OpenCanvasTab() {
  const design = useLifecycleStore((s) => s.currentPhase === "design");
  const canvasOpen = useCanvasStore((s) => s.isOpen);
  const { mounted, shown } = usePresence(design, TAB_SLIDE_MS);
  if (!mounted) return null;
  return (
    <div className="open-canvas-tab">
      <button
        type="button"
        className={`open-canvas-tab__button${shown ? " is-shown" : ""}${canvasOpen ? " is-lifted" : ""}`}
        title="Open the Design Canvas"
        aria-pressed={canvasOpen}
        tabIndex={shown ? undefined : -1}
        onClick={openCanvas}
      >
        <Icon name="columns" size={13} />
        Open Canvas
      </button>
    </div>
  );
}
