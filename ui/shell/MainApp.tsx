import { useEffect } from "react";
import { PlatformRoot } from "../platform/PlatformRoot";
import { ContextMenu } from "./ContextMenu";
import { useContextMenuStore } from "./contextMenuStore";
import { LayoutRoot } from "./LayoutRoot";
import { startMainWindow } from "./mainStartup";
import { TerminalLayer } from "./TerminalLayer";

function RootContextMenu() {
  const menu = useContextMenuStore((state) => state.menu);
  const close = useContextMenuStore((state) => state.closeMenu);
  return menu ? <ContextMenu {...menu} onClose={close} /> : null;
}

export function MainApp() {
  useEffect(() => startMainWindow(), []);
  return (
    <>
      <LayoutRoot terminalLayer={<TerminalLayer />} />
      <RootContextMenu />
      <PlatformRoot />
    </>
  );
}
