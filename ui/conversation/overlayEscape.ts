// Escape belongs to the topmost thing that can close. An overlay takes it in the capture
// phase, before the window-wide keys of the composer, and marks it handled so that the
// same key press does not also stop a running reply.

/** Calls `close` on Escape while installed; returns the uninstaller. */
export function onOverlayEscape(close: () => void): () => void {
  const onKey = (event: KeyboardEvent) => {
    if (event.key !== "Escape") return;
    event.preventDefault();
    close();
  };
  window.addEventListener("keydown", onKey, true);
  return () => window.removeEventListener("keydown", onKey, true);
}
