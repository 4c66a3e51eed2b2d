// While the closing screen is up, the keyboard is its alone: the dialogs beneath it must not
// close on its Escape, trap its Tab or pull focus back from its buttons, and the window's own
// shortcuts must not act. Its listeners go on the window before any view mounts, so they run
// before every other listener there and stop the event; the keys' own actions (Tab moving
// focus, Enter pressing the focused button) still happen.
import { useClosingStore } from "./closingStore";

const HELD = ["keydown", "keyup", "keypress", "focusin"] as const;

/** Installs the hold on `target`; returns the routine that removes it. */
export function holdKeysWhileClosing(target: Window = window): () => void {
  const hold = (event: Event) => {
    if (useClosingStore.getState().closing) event.stopImmediatePropagation();
  };
  for (const type of HELD) target.addEventListener(type, hold, true);
  return () => {
    for (const type of HELD) target.removeEventListener(type, hold, true);
  };
}
