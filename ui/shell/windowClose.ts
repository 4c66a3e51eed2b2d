import { useDraftStore } from "../conversation/draftStore";
import { flushTokenWrites, hasUnfinishedTokenWrites } from "../platform/tokenStorage";
import { useClosingStore } from "./closingStore";
import { listen, type Unlisten } from "./host";
import { appWindow } from "./window";

/** Destroys this window, falling back to a plain close. */
export function destroyWindow(): void {
  appWindow.destroy().catch(() => appWindow.close().catch(() => undefined));
}

/** A credential store that never answers must not keep the window open. */
export const TOKEN_WRITE_WAIT_LIMIT_MS = 3000;

/**
 * Destroys this window once the token writes it started have reached the host: a sign-in
 * or refresh written just before closing would otherwise die with the page.
 */
export function destroyWindowAfterTokenWrites(): void {
  if (!hasUnfinishedTokenWrites()) {
    destroyWindow();
    return;
  }
  let limit: ReturnType<typeof setTimeout> | undefined;
  const timeUp = new Promise<void>((resolve) => {
    limit = setTimeout(resolve, TOKEN_WRITE_WAIT_LIMIT_MS);
  });
  void Promise.race([flushTokenWrites(), timeUp]).then(() => {
    clearTimeout(limit);
    destroyWindow();
  });
}

/** The main window goes: unsent input is written first, since a pending quiet-period write dies with the page. */
export function closeMainWindow(): void {
  useDraftStore.getState().flush();
  destroyWindowAfterTokenWrites();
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

/**
 * The program was told to quit (a signal, the session ending): the window writes what the user
 * has not sent and goes, without the closing screen's questions. The host closes windows that
 * have not gone after a grace period.
 */
export function closeOnQuit(close: () => void): Unlisten {
  return listen("app:quitting", close);
}
