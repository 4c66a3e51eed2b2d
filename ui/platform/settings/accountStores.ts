// State of the account settings: the live username check, the signed-in
// devices and the capture-consent switches.
import { create } from "zustand";
import { sendRefreshCaptureConsent } from "../../engine/outbound";
import { accountApi } from "../api";
import { useAuthStore } from "../authStore";
import { USERNAME_CHECK_DELAY_MS, usernameStatusFor, type UsernameStatus } from "./profileRules";

const errorText = (error: unknown, fallback: string) =>
  error instanceof Error && error.message !== "" ? error.message : fallback;

interface UsernameCheckState {
  status: UsernameStatus;
  /** The text the current status belongs to. */
  checked: string;
  typed: (text: string, current: string) => void;
  reset: () => void;
}

let checkTimer: ReturnType<typeof setTimeout> | null = null;
let checkSeq = 0;

export const useUsernameCheckStore = create<UsernameCheckState>()((set) => ({
  status: "idle",
  checked: "",
  typed: (text, current) => {
    if (checkTimer !== null) clearTimeout(checkTimer);
    checkTimer = null;
    // Any answer still out belongs to older text and is ignored.
    const seq = ++checkSeq;
    const status = usernameStatusFor(text, current);
    set({ status, checked: text });
    if (status !== "checking") return;
    checkTimer = setTimeout(() => {
      checkTimer = null;
      accountApi.checkUsernameAvailable(text).then(
        (answer) => {
          if (seq === checkSeq) set({ status: answer.available ? "available" : "taken" });
        },
        () => {
          if (seq === checkSeq) set({ status: "idle" });
        },
      );
    }, USERNAME_CHECK_DELAY_MS);
  },
  reset: () => {
    if (checkTimer !== null) clearTimeout(checkTimer);
    checkTimer = null;
    checkSeq += 1;
    set({ status: "idle", checked: "" });
  },
}));

export interface DeviceSession {
  id: string;
  device: string;
  ip: string;
  last_activity: string;
  is_current: boolean;
}

function sessionsFrom(list: unknown): DeviceSession[] {
  if (!Array.isArray(list)) return [];
  return list
    .filter((s): s is Record<string, unknown> => s !== null && typeof s === "object")
    .filter((s) => typeof s.id === "string")
    .map((s) => ({
      id: s.id as string,
      device: typeof s.device === "string" ? s.device : "",
      ip: typeof s.ip === "string" ? s.ip : "",
      last_activity: typeof s.last_activity === "string" ? s.last_activity : "",
      is_current: s.is_current === true,
    }));
}

interface DevicesState {
  sessions: DeviceSession[];
  loading: boolean;
  /** Why the list could not be loaded: an empty list would claim no device is signed in. */
  error: string | null;
  revoking: string | null;
  bulk: "others" | "all" | null;
  load: () => Promise<void>;
  revoke: (id: string) => Promise<void>;
  revokeOthers: () => Promise<void>;
  revokeAll: () => Promise<void>;
}

export const useDevicesStore = create<DevicesState>()((set, get) => ({
  sessions: [],
  loading: false,
  error: null,
  revoking: null,
  bulk: null,

  load: async () => {
    set({ loading: true, error: null });
    try {
      const answer = await accountApi.listSessions();
      set({ sessions: sessionsFrom(answer.sessions), loading: false });
    } catch (error) {
      set({
        sessions: [],
        loading: false,
        error: errorText(error, "Could not load your devices."),
      });
    }
  },

  // A failed sign-out leaves the device listed, which says it is still signed in.
  revoke: async (id) => {
    set({ revoking: id });
    try {
      await accountApi.revokeSession(id);
      set({ sessions: get().sessions.filter((s) => s.id !== id) });
    } catch (error) {
      console.warn("[account] device not signed out:", errorText(error, "unknown error"));
    } finally {
      set({ revoking: null });
    }
  },

  revokeOthers: async () => {
    set({ bulk: "others" });
    try {
      await accountApi.revokeOtherSessions();
      set({ sessions: get().sessions.filter((s) => s.is_current) });
    } catch (error) {
      console.warn("[account] other devices not signed out:", errorText(error, "unknown error"));
    } finally {
      set({ bulk: null });
    }
  },

  revokeAll: async () => {
    set({ bulk: "all" });
    try {
      await accountApi.revokeAllSessions();
      set({ bulk: null, sessions: [] });
      useAuthStore.getState().clearAuth();
    } catch (error) {
      set({ bulk: null });
      console.warn("[account] devices not signed out:", errorText(error, "unknown error"));
    }
  },
}));

export interface CaptureConsent {
  capture_consent: boolean;
  retain_after_deletion: boolean;
}

export type ConsentField = keyof CaptureConsent;

interface ConsentState {
  values: CaptureConsent | null;
  loading: boolean;
  loadError: string | null;
  saving: ConsentField | null;
  saveError: string | null;
  load: () => Promise<void>;
  flip: (field: ConsentField) => Promise<void>;
}

export const useConsentStore = create<ConsentState>()((set, get) => ({
  values: null,
  loading: false,
  loadError: null,
  saving: null,
  saveError: null,

  load: async () => {
    set({ loading: true, loadError: null, saveError: null });
    try {
      const answer = await accountApi.getCaptureConsent();
      set({
        loading: false,
        values: {
          capture_consent: answer.capture_consent === true,
          retain_after_deletion: answer.retain_after_deletion === true,
        },
      });
    } catch (error) {
      set({ loading: false, values: null, loadError: errorText(error, "Failed to load") });
    }
  },

  flip: async (field) => {
    const previous = get().values;
    if (previous === null || get().saving !== null) return;
    const value = !previous[field];
    set({ values: { ...previous, [field]: value }, saving: field, saveError: null });
    try {
      const change =
        field === "capture_consent" ? { capture_consent: value } : { retain_after_deletion: value };
      const answer = await accountApi.updateCaptureConsent(change);
      set({
        saving: null,
        values: {
          capture_consent: answer.capture_consent === true,
          retain_after_deletion: answer.retain_after_deletion === true,
        },
      });
      if (field === "capture_consent") sendRefreshCaptureConsent();
    } catch (error) {
      set({ saving: null, values: previous, saveError: errorText(error, "Failed to save") });
    }
  },
}));
