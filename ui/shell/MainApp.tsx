import { useEffect, useState } from "react";
import { PlatformRoot } from "../platform/PlatformRoot";
import { AboutDialogRoot } from "./AboutDialog";
import { ClosingScreenRoot } from "./ClosingScreen";
import { CrashPrompts } from "./CrashPrompts";
import { ReleaseNotesCard } from "./ReleaseNotesCard";
import { SubagentPanel } from "../workspace/dev/SubagentViews";
import { ContextMenu } from "./ContextMenu";
import { useContextMenuStore } from "./contextMenuStore";
import { useFlashStore } from "./flashStore";
import { LayoutRoot } from "./LayoutRoot";
import { LoadingScreen } from "./LoadingScreen";
import { startMainWindow } from "./mainStartup";
import { RewindOverlay } from "./RewindOverlay";
import { TerminalLayer } from "./TerminalLayer";
import { CanvasShortcut, CanvasView } from "../workspace/canvas/CanvasSlot";

function RootContextMenu() {
  const menu = useContextMenuStore((state) => state.menu);
  const close = useContextMenuStore((state) => state.closeMenu);
  return menu ? <ContextMenu {...menu} onClose={close} /> : null;
}

export function MainApp() {
  useEffect(() => startMainWindow(), []);
  const [loaded, setLoaded] = useState(false);
  const finishLoading = () => {
    setLoaded(true);
    useFlashStore.getState().triggerFlash();
  };
  return (
    <>
      <LayoutRoot
        terminalLayer={<TerminalLayer />}
        subagentPanel={<SubagentPanel />}
        canvasView={<CanvasView />}
      />
      <CanvasShortcut />
      <RewindOverlay />
      {!loaded && <LoadingScreen onDone={finishLoading} />}
      <ClosingScreenRoot />
      <RootContextMenu />
      <PlatformRoot />
      {loaded && <ReleaseNotesCard />}
      <AboutDialogRoot />
      <CrashPrompts />
    </>
  );
}
