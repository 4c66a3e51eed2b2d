// Dialogs the frame opens but other modules draw (project creation, settings,
// About). Each module installs its opener; until then the request is logged.

export type SettingsCategory =
  | "general"
  | "account"
  | "appearance"
  | "notifications"
  | "data"
  | "usage"
  | "apikeys"
  | "models"
  | "debug";

export interface ShellDialogs {
  openCreateProject: () => void;
  /** No category: the remembered one. */
  openSettings: (category?: SettingsCategory) => void;
  openAbout: () => void;
}

const notInstalled = (name: string) => () => console.warn(`[shell] ${name} is not available yet`);

const defaults: ShellDialogs = {
  openCreateProject: notInstalled("project creation"),
  openSettings: notInstalled("settings"),
  openAbout: notInstalled("About"),
};

export const shellDialogs: ShellDialogs = { ...defaults };

export function setShellDialogs(replacement: Partial<ShellDialogs> | undefined): void {
  Object.assign(shellDialogs, replacement ?? defaults);
}
