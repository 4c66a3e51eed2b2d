// The design canvas: a full-window overlay with the design chat on the left and the
// canvas column (Preview / Mini Quarvel) beside it; the terminal panes take a slot when open.
import "./canvas.css";
import { X } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import { useDesignerConversationStore } from "../../conversation/designerConversationStore";
import { closeFindBar } from "../../conversation/findActions";
import { FindBar } from "../../conversation/FindBar";
import { useFindStore } from "../../conversation/findStore";
import { useProjectStore } from "../../platform/projectStore";
import { registerTerminalSlot } from "../../shell/terminalSlots";
import { useTerminalStore } from "../../shell/terminalStore";
import { isTerminalKeyTarget } from "../../shell/terminalText";
import { useCanvasStore } from "../canvasStore";
import { DesignerComposer } from "./DesignerComposer";
import { useDesignerComposerStore } from "./designerComposerStore";
import { DesignerMessageList } from "./DesignerMessageList";
import { DesignPicker } from "./DesignPicker";
import { PreviewView } from "./PreviewView";
import { QuarvelView } from "./QuarvelView";
import { useFloatingComposer } from "./useFloatingComposer";

const CANVAS_SLOT_PRIORITY = 2;

function TerminalSlot() {
  const ref = useCallback((element: HTMLDivElement | null) => {
    if (element === null) return;
    return registerTerminalSlot(element, CANVAS_SLOT_PRIORITY);
  }, []);
  return <div className="canvas-terminal" ref={ref} />;
}

/** Keys while the canvas is open: they come before the main chat's. */
function useCanvasKeys() {
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      // Fading out: the keys belong to the app again.
      if (!useCanvasStore.getState().isOpen || isTerminalKeyTarget(event)) return;
      const ctrl = event.ctrlKey || event.metaKey;
      if (ctrl && !event.shiftKey && event.key.toLowerCase() === "f") {
        event.preventDefault();
        event.stopPropagation();
        useFindStore.getState().openFind("designer");
        return;
      }
      if (event.key !== "Escape" || event.defaultPrevented || useFindStore.getState().open) return;
      const chat = useDesignerConversationStore.getState();
      const composer = useDesignerComposerStore.getState();
      if (
        chat.streamingMessageId !== null ||
        chat.inputDisabled ||
        composer.sending ||
        composer.sendLock
      ) {
        event.preventDefault();
        composer.stop();
      } else if (composer.maximized) {
        event.preventDefault();
        composer.setMaximized(false);
      } else {
        // Taken here, so the main chat behind does not stop its own reply as well.
        event.preventDefault();
        useCanvasStore.getState().close();
      }
    };
    // On the document: menus and dialogs listening on the window see Escape first.
    document.addEventListener("keydown", onKey, true);
    return () => document.removeEventListener("keydown", onKey, true);
  }, []);
}

export default function CanvasOverlay() {
  const projectId = useProjectStore((s) => s.selectedProjectId);
  const view = useCanvasStore((s) => s.view);
  const isOpen = useCanvasStore((s) => s.isOpen);
  const maximized = useDesignerComposerStore((s) => s.maximized);
  const findOpen = useFindStore((s) => s.open && s.scope === "designer");
  const terminalOpen = useTerminalStore((s) =>
    s.projectId === null ? false : s.byProject[s.projectId]?.open === true,
  );
  const [entered, setEntered] = useState(false);
  const pills = useRef<HTMLDivElement>(null);
  const { floating, dockHeight, dockRef, floatRef } = useFloatingComposer();
  useCanvasKeys();

  useEffect(() => {
    const frame = requestAnimationFrame(() => setEntered(true));
    return () => cancelAnimationFrame(frame);
  }, []);

  useEffect(() => {
    useDesignerComposerStore.getState().loadProject(projectId);
  }, [projectId]);

  // The designer's find bar and the floating editor go as soon as the canvas closes.
  useEffect(() => {
    if (isOpen) return;
    if (useFindStore.getState().scope === "designer") closeFindBar();
    useDesignerComposerStore.getState().setMaximized(false);
  }, [isOpen]);
  useEffect(
    () => () => {
      if (useFindStore.getState().scope === "designer") closeFindBar();
      useDesignerComposerStore.getState().setMaximized(false);
    },
    [],
  );

  if (projectId === null) return null;
  const close = () => useCanvasStore.getState().close();
  return (
    <div
      className={`canvas-overlay${entered && isOpen ? " is-shown" : ""}${isOpen ? "" : " is-leaving"}${maximized ? " is-receded" : ""}`}
      data-testid="design-canvas"
      aria-hidden={isOpen ? undefined : true}
    >
      <div className="canvas-backdrop" onClick={close} />
      <div className="canvas-stage" role="dialog" aria-label="Design Canvas">
        <section className="design-chat" aria-label="Design Chat">
          <header className="design-chat__head">
            <h2>Design Chat</h2>
            <button
              type="button"
              className="chat-icon-button"
              aria-label="Close design canvas"
              title="Close (Esc)"
              onClick={close}
            >
              <X size={15} />
            </button>
          </header>
          {findOpen && <FindBar />}
          <DesignerMessageList />
          <div
            ref={dockRef}
            className="design-composer-dock"
            style={floating ? { height: dockHeight ?? undefined } : undefined}
          >
            {!floating && <DesignerComposer />}
          </div>
        </section>
        <section className="canvas-column">
          <div className="canvas-column__bar">
            <div className="canvas-pills" ref={pills} role="tablist">
              {(["preview", "quarvel"] as const).map((v) => (
                <button
                  key={v}
                  type="button"
                  role="tab"
                  aria-selected={view === v}
                  className={`canvas-pill${view === v ? " is-active" : ""}`}
                  onClick={() => useCanvasStore.getState().setView(v)}
                >
                  {v === "preview" ? "Preview" : "Mini Quarvel"}
                </button>
              ))}
              <span className={`canvas-pills__indicator is-${view}`} aria-hidden="true" />
            </div>
            {view === "preview" && <DesignPicker />}
          </div>
          <div className={`canvas-view${view === "preview" ? " is-active" : ""}`}>
            <PreviewView projectId={projectId} />
          </div>
          <div className={`canvas-view${view === "quarvel" ? " is-active" : ""}`}>
            <QuarvelView key={projectId} projectId={projectId} />
          </div>
          {terminalOpen && <TerminalSlot />}
        </section>
      </div>
      {floating && (
        <div ref={floatRef} className="design-composer-float">
          <DesignerComposer floating />
        </div>
      )}
    </div>
  );
}
