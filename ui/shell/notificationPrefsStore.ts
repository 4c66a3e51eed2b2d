import { create } from "zustand";
import { readJsonKey, writeJsonKey } from "../platform/storage";

export interface NotificationPrefs {
  agentDone: boolean;
  support: boolean;
  supportMessages: boolean;
  supportStatus: boolean;
  emailSupport: boolean;
  emailSupportMessages: boolean;
  emailSupportStatus: boolean;
}

export const NOTIFICATIONS_KEY = "norb_notifications";

const DEFAULTS: NotificationPrefs = {
  agentDone: true,
  support: true,
  supportMessages: true,
  supportStatus: true,
  emailSupport: false,
  emailSupportMessages: true,
  emailSupportStatus: true,
};

function readPrefs(): NotificationPrefs {
  const stored = readJsonKey(NOTIFICATIONS_KEY);
  if (stored === null || typeof stored !== "object" || Array.isArray(stored))
    return { ...DEFAULTS };
  const prefs = { ...DEFAULTS };
  for (const key of Object.keys(DEFAULTS) as Array<keyof NotificationPrefs>) {
    const value = (stored as Record<string, unknown>)[key];
    if (typeof value === "boolean") prefs[key] = value;
  }
  return prefs;
}

export interface NotificationPrefsState extends NotificationPrefs {
  set: (key: keyof NotificationPrefs, value: boolean) => void;
}

export const useNotificationPrefsStore = create<NotificationPrefsState>()((set, get) => ({
  ...readPrefs(),
  set: (key, value) => {
    set({ [key]: value } as Partial<NotificationPrefs>);
    const state = get();
    const all = Object.fromEntries(
      (Object.keys(DEFAULTS) as Array<keyof NotificationPrefs>).map((k) => [k, state[k]]),
    );
    writeJsonKey(NOTIFICATIONS_KEY, all);
  },
}));
