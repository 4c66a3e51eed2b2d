import { useClosingStore } from "./closingStore";
import { appWindow } from "./window";

/** Destroys this window, falling back to a plain close. */
export function destroyWindow(): void {
  appWindow.destroy().catch(() => appWindow.close().catch(() => undefined));
}

/** Close: the first request starts the closing screen; one while it runs closes at once. */
export function requestClose(): void {
  const closing = useClosingStore.getState();
  if (closing.closing) destroyWindow();
  else closing.startClosing();
}
