// State of the account settings: the live username check, the profile edits
// not yet stored, the signed-in devices and the capture-consent switches.
import { create } from "zustand";
import { eachAccountEnd } from "../../shell/scopes";
import { sendRefreshCaptureConsent } from "../../engine/outbound";
import { accountApi } from "../api";
import { useAuthStore } from "../authStore";
import type { UserRecord } from "../user";
import {
  USERNAME_CHECK_DELAY_MS,
  profileUpdate,
  startValues,
  usernameStatusFor,
  type ProfileValues,
  type UsernameStatus,
} from "./profileRules";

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

export const PROFILE_SAVE_FAILED = "Failed to save";

interface ProfileDraftState {
  /** Whose edits these are: another user starts afresh. */
  userId: string | null;
  /** Fields edited and not yet stored; kept while the settings are closed. */
  edits: Partial<ProfileValues>;
  error: string | null;
  /** The username field was left while its check ran: it is saved once found available. */
  usernameLeft: boolean;
  /** What the fields show for `user`: its stored values under the edits. */
  shown: (user: UserRecord) => ProfileValues;
  edit: (user: UserRecord, key: keyof ProfileValues, value: string) => void;
  /** Leaving a field; the username goes only once it is checked available. */
  leave: (user: UserRecord, key: keyof ProfileValues) => void;
  save: (user: UserRecord) => Promise<void>;
  reset: () => void;
}

export const useProfileDraftStore = create<ProfileDraftState>()((set, get) => {
  const own = (user: UserRecord) => {
    if (get().userId !== user.id)
      set({ userId: user.id, edits: {}, error: null, usernameLeft: false });
  };
  return {
    userId: null,
    edits: {},
    error: null,
    usernameLeft: false,
    shown: (user) => ({
      ...startValues(user),
      ...(get().userId === user.id ? get().edits : {}),
    }),
    edit: (user, key, value) => {
      own(user);
      set((state) => ({
        edits: { ...state.edits, [key]: value },
        error: null,
        ...(key === "username" ? { usernameLeft: false } : {}),
      }));
      if (key === "username") useUsernameCheckStore.getState().typed(value, user.username ?? "");
    },
    leave: (user, key) => {
      own(user);
      const status = useUsernameCheckStore.getState().status;
      if (key === "username" && status !== "available") {
        if (status === "checking") set({ usernameLeft: true });
        return;
      }
      void get().save(user);
    },
    save: async (user) => {
      own(user);
      const values = get().shown(user);
      const available = useUsernameCheckStore.getState().status === "available";
      const update = profileUpdate(values, user, available);
      set({ usernameLeft: false });
      if (update === null) return;
      try {
        await accountApi.updateProfile(update);
      } catch (error) {
        // The edits stay in the fields; a refused username is checked again.
        set({ error: errorText(error, PROFILE_SAVE_FAILED) });
        if (update.username !== undefined) {
          useUsernameCheckStore.getState().typed(update.username, user.username ?? "");
        }
        return;
      }
      // What went out is stored; anything typed since stays an edit.
      set((state) => {
        const edits = { ...state.edits };
        for (const [key, value] of Object.entries(update)) {
          if (edits[key as keyof ProfileValues] === value) delete edits[key as keyof ProfileValues];
        }
        return { edits, error: null };
      });
      if (update.username !== undefined) useUsernameCheckStore.getState().reset();
      await useAuthStore.getState().refreshUser();
    },
    reset: () => set({ userId: null, edits: {}, error: null, usernameLeft: false }),
  };
});

// Edits belong to the account that made them.
eachAccountEnd(() => useProfileDraftStore.getState().reset());

// A username left while its check ran is saved when the check finds it free.
useUsernameCheckStore.subscribe((state, previous) => {
  if (state.status !== "available" || previous.status === "available") return;
  const user = useAuthStore.getState().user;
  const draft = useProfileDraftStore.getState();
  if (user !== null && draft.usernameLeft && draft.userId === user.id) void draft.save(user);
});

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
