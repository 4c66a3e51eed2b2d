// The terminal layer of the main window: the stage, rendered once into the
// terminal host element, and the panel that gives it a place while it shows.
import { useCallback, useEffect } from "react";
import { createPortal } from "react-dom";
import "./terminal.css";
import { useProjectStore } from "../platform/projectStore";
import { registerTerminalSlot, terminalHostElement } from "./terminalSlots";
import { TerminalStage } from "./TerminalStage";
import { useTerminalStore } from "./terminalStore";
import { setTerminalToggle, useTerminalShowing } from "./terminalToggle";

/** The panel's place ranks below the developer dock's and the design canvas's. */
export const LAYER_SLOT_PRIORITY = 0;

function togglePanelFor(projectId: string): void {
  const terminals = useTerminalStore.getState();
  if (terminals.projectId !== projectId) terminals.loadForProject(projectId);
  const project = useProjectStore.getState().projectList.find((p) => p.id === projectId);
  useTerminalStore.getState().togglePanel({ cwd: project?.path || null });
}

export function TerminalLayer() {
  const showing = useTerminalShowing();
  useEffect(() => {
    setTerminalToggle(togglePanelFor);
    return () => setTerminalToggle(undefined);
  }, []);
  const slotRef = useCallback((element: HTMLDivElement | null) => {
    if (element === null) return;
    return registerTerminalSlot(element, LAYER_SLOT_PRIORITY);
  }, []);
  return (
    <>
      {createPortal(<TerminalStage />, terminalHostElement())}
      {showing && (
        <section className="terminal-layer" aria-label="Terminals">
          <div className="terminal-layer__slot" ref={slotRef} />
        </section>
      )}
    </>
  );
}
