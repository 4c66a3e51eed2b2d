import type { SettingsCategory } from "../shellDialogs";
import type { IconName } from "../icons";
import { readKey, writeKey } from "../../platform/storage";

export interface CategoryEntry {
  id: SettingsCategory;
  label: string;
  icon: IconName;
}

export const SETTINGS_GROUPS: ReadonlyArray<{ header: string; items: CategoryEntry[] }> = [
  {
    header: "ACCOUNT",
    items: [
      { id: "general", label: "General", icon: "settings" },
      { id: "account", label: "Account", icon: "user" },
    ],
  },
  {
    header: "PREFERENCES",
    items: [
      { id: "appearance", label: "Appearance", icon: "monitor" },
      { id: "notifications", label: "Notifications", icon: "bell" },
    ],
  },
  {
    header: "DATA & USAGE",
    items: [
      { id: "data", label: "Data Collection", icon: "lock" },
      { id: "usage", label: "AI Usage", icon: "bar-chart-2" },
      { id: "apikeys", label: "API Keys", icon: "key" },
    ],
  },
  {
    header: "ADVANCED",
    items: [
      { id: "models", label: "Models", icon: "cpu" },
      { id: "debug", label: "Debug", icon: "bug" },
    ],
  },
];

export const SETTINGS_TAB_KEY = "norb_settings_tab";

const ALL_IDS = new Set<string>(SETTINGS_GROUPS.flatMap((group) => group.items.map((i) => i.id)));

export function isSettingsCategory(value: unknown): value is SettingsCategory {
  return typeof value === "string" && ALL_IDS.has(value);
}

/** The category to open: the asked one, else the remembered one, else General. */
export function openingCategory(asked?: string): SettingsCategory {
  if (isSettingsCategory(asked)) return asked;
  const stored = readKey(SETTINGS_TAB_KEY);
  return isSettingsCategory(stored) ? stored : "general";
}

export function rememberCategory(category: SettingsCategory): void {
  writeKey(SETTINGS_TAB_KEY, category);
}

/** Sections that need a signed-in user, with what they say otherwise. */
export const SIGNED_OUT_TEXT: Partial<Record<SettingsCategory, string>> = {
  general: "Sign in to manage your settings",
  account: "Sign in to manage your settings",
  usage: "Sign in to manage your settings",
  data: "Sign in to manage data collection",
};
