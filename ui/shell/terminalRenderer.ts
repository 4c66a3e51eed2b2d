// The pane's renderer: WebGL where the page is drawn with a graphics device,
// which draws a flood of output at a fraction of the cost of the widget's DOM
// rows; the DOM renderer where it is not (a CPU-rasterised canvas read back
// every frame costs more than the rows), where the page cannot make a context,
// or after the context is lost.
import { WebglAddon } from "@xterm/addon-webgl";
import type { Terminal } from "@xterm/xterm";
import { hasHardwareGraphics } from "./host";

let fallbackReported = false;

function reportFallback(reason: string): void {
  if (fallbackReported) return;
  fallbackReported = true;
  console.warn(`[terminal] drawing panes with the DOM renderer: ${reason}`);
}

/** Switches an opened widget to the WebGL renderer if it can; returns whether it did. */
export function attachWebglRenderer(term: Terminal): boolean {
  if (!hasHardwareGraphics()) {
    reportFallback("no graphics device");
    return false;
  }
  let addon: WebglAddon;
  try {
    addon = new WebglAddon();
    term.loadAddon(addon);
  } catch (error) {
    reportFallback(error instanceof Error ? error.message : String(error));
    return false;
  }
  addon.onContextLoss(() => {
    // Disposing the addon puts the widget back on its DOM renderer.
    addon.dispose();
    reportFallback("the WebGL context was lost");
  });
  return true;
}
