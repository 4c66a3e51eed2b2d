import { useEffect } from "react";
import { PlatformRoot } from "../platform/PlatformRoot";
import { AboutDialogRoot } from "./AboutDialog";
import { ClosingScreenRoot } from "./ClosingScreen";
import { CrashPrompts } from "./CrashPrompts";
import { ReleaseNotesCard } from "./ReleaseNotesCard";
import { SubagentPanel } from "../workspace/dev/SubagentViews";
import { ContextMenu } from "./ContextMenu";
import { useContextMenuStore } from "./contextMenuStore";
import { LayoutRoot } from "./LayoutRoot";
import { startMainWindow } from "./mainStartup";
import { RewindOverlay } from "./RewindOverlay";
import { TerminalLayer } from "./TerminalLayer";
import { CanvasShortcut, CanvasView } from "../workspace/canvas/CanvasSlot";

function RootContextMenu() {
  const menu = useContextMenuStore((state) => state.menu);
  const close = useContextMenuStore((state) => state.closeMenu);
  return menu ? <ContextMenu {...menu} onClose={close} /> : null;
}

/** The main window's program; `loaded` once the loading screen over it has gone. */
export function MainApp({ loaded }: { loaded: boolean }) {
  useEffect(() => startMainWindow(), []);
  return (
    <>
      <LayoutRoot
        terminalLayer={<TerminalLayer />}
        subagentPanel={<SubagentPanel />}
        canvasView={<CanvasView />}
      />
      <CanvasShortcut />
      <RewindOverlay />
      <ClosingScreenRoot />
      <RootContextMenu />
      <PlatformRoot />
      {loaded && <ReleaseNotesCard />}
      <AboutDialogRoot />
      <CrashPrompts />
    </>
  );
}
