// The terminal layer of the main window: the stage, rendered once into the
// terminal host element; the developer dock and the design canvas give it a place.
import { useEffect } from "react";
import { createPortal } from "react-dom";
import "./terminal.css";
import { useProjectStore } from "../platform/projectStore";
import { toggleTerminalFor } from "../workspace/dev/devShortcut";
import { terminalHostElement } from "./terminalSlots";
import { TerminalStage } from "./TerminalStage";
import { setTerminalToggle } from "./terminalToggle";

function togglePanelFor(projectId: string): void {
  const project = useProjectStore.getState().projectList.find((p) => p.id === projectId);
  toggleTerminalFor(projectId, project?.path || null);
}

/** The stage, kept alive in its host element; the developer dock gives it a place on screen. */
export function TerminalLayer() {
  useEffect(() => {
    setTerminalToggle(togglePanelFor);
    return () => setTerminalToggle(undefined);
  }, []);
  return <>{createPortal(<TerminalStage />, terminalHostElement())}</>;
}
