// Under automation the panes' widgets are reachable from the page, so that
// end-to-end tests read the screen through the widget's buffer: the WebGL
// renderer leaves no text in the page to read.
import type { Terminal } from "@xterm/xterm";

/** What a pane holds of its output before the widget has taken it, for benchmarks. */
export interface PaneQueue {
  readonly pendingBytes: number;
}

declare global {
  interface Window {
    __norbTerminals?: Map<string, Terminal>;
    __norbTerminalQueues?: Map<string, PaneQueue>;
  }
}

/** Makes the pane's widget reachable by tests; returns the routine that withdraws it. */
export function exposePaneForTests(paneId: string, term: Terminal, queue?: PaneQueue): () => void {
  if (!navigator.webdriver) return () => undefined;
  const panes = (window.__norbTerminals ??= new Map());
  const queues = (window.__norbTerminalQueues ??= new Map());
  panes.set(paneId, term);
  if (queue) queues.set(paneId, queue);
  return () => {
    if (panes.get(paneId) === term) panes.delete(paneId);
    if (queues.get(paneId) === queue) queues.delete(paneId);
  };
}
