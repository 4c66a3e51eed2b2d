// Widths of the settings dialog and its help panel for a window width.

export const DIALOG_MAX_WIDTH = 820;
export const DIALOG_MIN_WIDTH = 520;
export const HELP_WIDTH = 380;
export const HELP_MIN_WIDTH = 300;
export const GAP = 16;

export interface SettingsWidths {
  dialog: number;
  help: number;
  /** Horizontal shift of the dialog's centre (negative: left) while help is open. */
  dialogShift: number;
  /** Offset of the help panel's centre from the window's centre. */
  helpOffset: number;
}

export function settingsWidths(windowWidth: number, helpOpen: boolean): SettingsWidths {
  const avail = Math.max(360, windowWidth - 32);
  let dialog = Math.min(DIALOG_MAX_WIDTH, avail);
  let help = HELP_WIDTH;
  if (helpOpen && dialog + GAP + help > avail) {
    help = Math.max(HELP_MIN_WIDTH, avail - dialog - GAP);
    if (dialog + GAP + help > avail) dialog = Math.max(DIALOG_MIN_WIDTH, avail - GAP - help);
  }
  if (!helpOpen) return { dialog, help, dialogShift: 0, helpOffset: 0 };
  return { dialog, help, dialogShift: -(GAP + help) / 2, helpOffset: (dialog + GAP) / 2 };
}
