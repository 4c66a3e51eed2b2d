import { useEffect, useRef, useState, type ReactNode } from "react";
import { useProjectStore } from "../platform/projectStore";
import { useCanvasStore } from "../workspace/canvasStore";
import { useCanvasMounted } from "../workspace/canvas/CanvasSlot";
import { CenterPanel } from "./CenterPanel";
import { FlashOverlay } from "./FlashOverlay";
import { useLayoutStore } from "./layoutStore";
import { LeftSidebar } from "./LeftSidebar";
import { useQuarvelViewStore } from "./quarvelViewStore";
import { RightSidebar } from "./RightSidebar";
import { StatusBar } from "./StatusBar";
import { supportChatShowing } from "./supportNavigation";
import { useSupportPopout } from "./supportPopout";
import { TitleBar } from "./TitleBar";

/** How long the right sidebar animates when the main area takes it away or gives it back. */
export const RIGHT_SIDEBAR_SWAP_MS = 700;

/** Follows `value`, two animation frames late, so a width change can animate. */
function useDeferredTwoFrames(value: boolean, onChange: () => void): boolean {
  const [applied, setApplied] = useState(value);
  const first = useRef(true);
  useEffect(() => {
    if (first.current) {
      first.current = false;
      return;
    }
    onChange();
    let second = 0;
    const firstFrame = requestAnimationFrame(() => {
      second = requestAnimationFrame(() => setApplied(value));
    });
    return () => {
      cancelAnimationFrame(firstFrame);
      cancelAnimationFrame(second);
    };
    // onChange is a stable store action
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [value]);
  return applied;
}

export interface LayoutRootProps {
  /** The terminal view layer, mounted by the terminal panes. */
  terminalLayer?: ReactNode;
  /** The sub-agent panel above the status bar. */
  subagentPanel?: ReactNode;
  /**
   * The design canvas, shown over the layout while CanvasStore says it is open. Without one
   * the layout is never blurred, so the open state cannot hide the window behind nothing.
   */
  canvasView?: ReactNode;
}

/** Escape closes an open canvas, unless something in front of it took the key. */
function useEscapeClosesCanvas(open: boolean) {
  useEffect(() => {
    if (!open) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape" && !event.defaultPrevented) useCanvasStore.getState().close();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [open]);
}

export function LayoutRoot({ terminalLayer, subagentPanel, canvasView }: LayoutRootProps) {
  const projectId = useProjectStore((state) => state.selectedProjectId);
  const quarvel = useQuarvelViewStore((state) => state.isOpen);
  const support = supportChatShowing(useSupportPopout());
  const canvasOpen = useCanvasStore((state) => state.isOpen);
  useEscapeClosesCanvas(canvasOpen);
  const canvasShown = canvasOpen && canvasView != null;
  const canvasMounted = useCanvasMounted();
  const takeover = quarvel || support;
  const markAnimating = useLayoutStore((state) => state.markAnimating);
  const rightHidden = useDeferredTwoFrames(takeover, () =>
    markAnimating("right", RIGHT_SIDEBAR_SWAP_MS),
  );

  return (
    <div className="app layout-root" data-testid="main-app">
      <TitleBar />
      <div className={`layout-body${canvasShown ? " is-canvas-open" : ""}`}>
        <div className="layout-row">
          <LeftSidebar />
          <main className="layout-center">
            <CenterPanel />
          </main>
          {projectId && <RightSidebar hidden={rightHidden} />}
        </div>
        {/* Always rendered: the layer holds the live shells even while it shows nothing. */}
        {terminalLayer}
        {!takeover && subagentPanel}
        {!takeover && <StatusBar />}
      </div>
      {canvasMounted && canvasView}
      <FlashOverlay />
    </div>
  );
}
