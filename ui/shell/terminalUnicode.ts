// Character widths of the terminal widgets. A full-screen program lays out its
// screen by the widths the system's own terminals give (Unicode 11 and later:
// emoji take two cells, combining marks none); the widget's default tables are
// older, and its lines would drift from the program's.
import type { Terminal as HeadlessTerminal } from "@xterm/headless";
import { Unicode11Addon } from "@xterm/addon-unicode11";
import type { Terminal } from "@xterm/xterm";

/** Switches a widget to Unicode 11 widths; it must be made with `allowProposedApi`. */
export function applyStandardWidths(term: Terminal | HeadlessTerminal): void {
  // The addon is typed for the page's widget; the headless one has the same Unicode handling.
  (term as Terminal).loadAddon(new Unicode11Addon());
  term.unicode.activeVersion = "11";
}
