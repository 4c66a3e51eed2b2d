// Page-side helpers for reading terminal panes through their widgets' buffers
// (the WebGL renderer leaves no text in the page). Paste them at the top of a script.

/** `paneOf(element)`: the widget of a `.terminal-pane__widget`; `screenOf(widget)`: its shown rows. */
export const terminalScreenHelpers = `
  const paneOf = (element) => element ? window.__norbTerminals?.get(element.dataset.paneId) : undefined;
  const screenOf = (term) => {
    if (!term) return "";
    const buffer = term.buffer.active;
    const lines = [];
    for (let y = buffer.viewportY; y < buffer.viewportY + term.rows; y += 1) {
      lines.push(buffer.getLine(y)?.translateToString(true) ?? "");
    }
    return lines.join("\\n");
  };`;

/** The widget elements of the panes shown, in order. */
export const SHOWN_PANES = ".terminal-group:not([style*='none']) .terminal-pane__widget";
