import { useDraftStore } from "../conversation/draftStore";
import { endSession } from "../platform/crashReporter";
import { flushTokenWrites, hasUnfinishedTokenWrites } from "../platform/tokenStorage";
import { useClosingStore } from "./closingStore";
import { invoke, listen, type Unlisten } from "./host";
import { saveScrollback } from "./terminalScrollback";
import { appWindow } from "./window";

/**
 * Destroys this window, falling back to a plain close. The close request must not come back
 * to this page's own close handling (which would start closing again), so it is switched off
 * before the fallback.
 */
export async function destroyWindow(): Promise<void> {
  try {
    await appWindow.destroy();
    return;
  } catch (error) {
    console.error("[ClosingScreen] destroy() failed, falling back to close():", error);
  }
  try {
    await invoke("window_set_close_intercept", { enabled: false });
    await appWindow.close();
  } catch (error) {
    console.error("[ClosingScreen] close() also failed:", error);
  }
}

/** A credential store that never answers must not keep the window open. */
export const TOKEN_WRITE_WAIT_LIMIT_MS = 3000;

/**
 * Destroys this window once the token writes it started have reached the host: a sign-in
 * or refresh written just before closing would otherwise die with the page.
 */
export function destroyWindowAfterTokenWrites(): void {
  if (!hasUnfinishedTokenWrites()) {
    void destroyWindow();
    return;
  }
  let limit: ReturnType<typeof setTimeout> | undefined;
  const timeUp = new Promise<void>((resolve) => {
    limit = setTimeout(resolve, TOKEN_WRITE_WAIT_LIMIT_MS);
  });
  void Promise.race([flushTokenWrites(), timeUp]).then(() => {
    clearTimeout(limit);
    void destroyWindow();
  });
}

/**
 * The main window goes: unsent input and terminal text are written first, since a pending
 * quiet-period write dies with the page, and the session mark is cleared so the next start
 * does not take this orderly end for a crash.
 */
export function closeMainWindow(): void {
  useDraftStore.getState().flush();
  saveScrollback();
  endSession();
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

/**
 * The program was told to quit (a signal, the session ending): the window writes what the user
 * has not sent and goes, without the closing screen's questions. The host closes windows that
 * have not gone after a grace period.
 */
export function closeOnQuit(close: () => void): Unlisten {
  return listen("app:quitting", close);
}
