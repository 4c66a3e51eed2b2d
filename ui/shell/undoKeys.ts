// Undo and redo keys for text fields. WebKitGTK leaves these keys to the
// application (its views do not bind them), so the page runs the editing
// commands itself; where the webview binds them, this takes their place.
import { textFieldOf } from "./rootContextMenu";

export type UndoKey = "undo" | "redo" | null;

export function undoKeyOf(event: KeyboardEvent): UndoKey {
  const ctrl = event.ctrlKey || event.metaKey;
  if (!ctrl || event.altKey) return null;
  const key = event.key.toLowerCase();
  if (key === "z") return event.shiftKey ? "redo" : "undo";
  if (key === "y" && !event.shiftKey) return "redo";
  return null;
}

/** Handles the keys in the page's text fields; returns the routine that stops. */
export function installUndoKeys(doc: Document = document): () => void {
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.defaultPrevented) return;
    const command = undoKeyOf(event);
    const field = textFieldOf(event.target);
    if (command === null || field === null || field.readOnly || field.disabled) return;
    event.preventDefault();
    doc.execCommand(command);
  };
  doc.addEventListener("keydown", onKeyDown);
  return () => doc.removeEventListener("keydown", onKeyDown);
}
