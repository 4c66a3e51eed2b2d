import { useDraftStore } from "../conversation/draftStore";
import { useClosingStore } from "./closingStore";
import type { Unlisten } from "./host";
import { appWindow } from "./window";

/** Destroys this window, falling back to a plain close. */
export function destroyWindow(): void {
  appWindow.destroy().catch(() => appWindow.close().catch(() => undefined));
}

/** The main window goes: unsent input is written first, since a pending quiet-period write dies with the page. */
export function closeMainWindow(): void {
  useDraftStore.getState().flush();
  destroyWindow();
}

/** Close: the first request starts the closing screen; one while it runs closes at once. */
export function requestClose(): void {
  const closing = useClosingStore.getState();
  if (closing.closing) closeMainWindow();
  else closing.startClosing();
}

/** The window's own close request goes the same way as the title bar's Close. */
export function interceptClose(): Unlisten {
  return appWindow.onCloseRequested(requestClose);
}

// Until the closing screen lands, closing means closing at once.
export function closeWhenClosingStarts(): Unlisten {
  return useClosingStore.subscribe((state, previous) => {
    if (state.closing && !previous.closing) closeMainWindow();
  });
}
