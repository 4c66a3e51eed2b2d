// Under automation the panes' widgets are reachable from the page, so that
// end-to-end tests read the screen through the widget's buffer: the WebGL
// renderer leaves no text in the page to read.
import type { Terminal } from "@xterm/xterm";

declare global {
  interface Window {
    __norbTerminals?: Map<string, Terminal>;
  }
}

/** Makes the pane's widget reachable by tests; returns the routine that withdraws it. */
export function exposePaneForTests(paneId: string, term: Terminal): () => void {
  if (!navigator.webdriver) return () => undefined;
  const panes = (window.__norbTerminals ??= new Map());
  panes.set(paneId, term);
  return () => {
    if (panes.get(paneId) === term) panes.delete(paneId);
  };
}
