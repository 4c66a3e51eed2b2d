// The signed-in user and the tokens: the start-up check with its back-off
// re-checks, the single-flight token refresh, sign-in by one-time code and the
// two-factor step. The Engine link reads `user` here.
import { create } from "zustand";
import { sendWS } from "../engine/socket";
import { endAccount } from "../shell/scopes";
import { PLATFORM_BASE_URL } from "./config";
import { setSessionHooks, type RefreshResult } from "./request";
import {
  clearStoredTokens,
  getStoredRefreshToken,
  getStoredToken,
  loadTokens,
  storeTokens,
} from "./tokenStorage";
import type { UserRecord } from "./user";

export type { UserRecord } from "./user";
export type { RefreshResult } from "./request";

export type TokenCheck =
  { kind: "ok"; user: UserRecord } | { kind: "unauthorized" } | { kind: "transient" };

export type MfaResult = { ok: true } | { ok: false; error: string };

export interface AuthState {
  user: UserRecord | null;
  token: string | null;
  refreshToken: string | null;
  loading: boolean;
  showAuthModal: boolean;
  mfaChallenge: { mfaToken: string } | null;
  init: () => Promise<void>;
  setAuth: (user: UserRecord, token: string, refreshToken: string | null) => void;
  clearAuth: () => void;
  refreshUser: () => Promise<void>;
  refreshAvatar: () => Promise<void>;
  exchangeCode: (code: string) => Promise<"ok" | "mfa" | "failed">;
  verifyMfa: (code: string) => Promise<MfaResult>;
  cancelMfa: () => void;
  refreshAccessToken: () => Promise<RefreshResult>;
  setShowAuthModal: (show: boolean) => void;
}

export const RECHECK_BASE_MS = 2000;
export const RECHECK_CAP_MS = 30000;
export const AVATAR_REFRESH_MS = 30000;

export const MFA_ERRORS = {
  none: "No verification in progress. Please sign in again.",
  tooMany: "Too many attempts — wait a moment and try again.",
  invalid: "Invalid or expired code — check it and try again, or sign in again.",
  failed: "Verification failed. Please try again.",
  unexpected: "Unexpected response. Please sign in again.",
  network: "Network error. Please try again.",
} as const;

let recheckTimer: ReturnType<typeof setTimeout> | null = null;
let recheckAttempts = 0;
let refreshInFlight: Promise<RefreshResult> | null = null;

type Json = Record<string, unknown>;

function asRecord(value: unknown): Json {
  return value !== null && typeof value === "object" ? (value as Json) : {};
}

function text(value: unknown): string | null {
  return typeof value === "string" && value !== "" ? value : null;
}

function userOf(body: Json): UserRecord | null {
  const user = body.user;
  return user !== null && typeof user === "object" ? (user as UserRecord) : null;
}

/** POST of a JSON body to the platform with no authorisation; throws only on network failure. */
async function postSignIn(path: string, body: Json): Promise<{ status: number; body: Json }> {
  const response = await fetch(PLATFORM_BASE_URL + path, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify(body),
  });
  let parsed: unknown = null;
  try {
    parsed = await response.json();
  } catch {
    // an unreadable body counts as none
  }
  return { status: response.status, body: asRecord(parsed) };
}

const ok = (status: number) => status >= 200 && status < 300;

/** Asks the platform who the token belongs to; never refreshes or retries. */
export async function checkToken(token: string): Promise<TokenCheck> {
  try {
    const response = await fetch(`${PLATFORM_BASE_URL}/auth/me`, {
      headers: { Authorization: `Bearer ${token}` },
    });
    if (response.status === 401 || response.status === 403) return { kind: "unauthorized" };
    if (!ok(response.status)) return { kind: "transient" };
    let body: Json = {};
    try {
      body = asRecord(await response.json());
    } catch {
      // no user to read
    }
    const user = userOf(body);
    return user !== null ? { kind: "ok", user } : { kind: "transient" };
  } catch {
    return { kind: "transient" };
  }
}

function mfaServerText(body: Json): string | null {
  return (
    text(asRecord(body.detail).message) ??
    text(body.detail) ??
    text(body.message) ??
    text(body.error)
  );
}

export const useAuthStore = create<AuthState>()((set, get) => {
  const signedInFromStorage = (user: UserRecord) =>
    set({
      user,
      token: getStoredToken(),
      refreshToken: getStoredRefreshToken(),
      loading: false,
    });

  const scheduleTokenRecheck = () => {
    if (recheckTimer !== null) return;
    const delay = Math.min(RECHECK_BASE_MS * 2 ** recheckAttempts, RECHECK_CAP_MS);
    recheckAttempts += 1;
    recheckTimer = setTimeout(() => {
      recheckTimer = null;
      const token = getStoredToken();
      if (token === null || get().user !== null) {
        recheckAttempts = 0;
        return;
      }
      void checkToken(token).then((result) => {
        if (result.kind === "transient") {
          scheduleTokenRecheck();
          return;
        }
        recheckAttempts = 0;
        if (result.kind === "ok") signedInFromStorage(result.user);
      });
    }, delay);
  };

  const runRefresh = async (): Promise<RefreshResult> => {
    const used = get().refreshToken ?? getStoredRefreshToken();
    if (used === null) return { kind: "unauthorized" };
    let answer: { status: number; body: Json };
    try {
      answer = await postSignIn("/auth/refresh", { refresh_token: used });
    } catch {
      return { kind: "transient" };
    }
    if (!ok(answer.status)) {
      return answer.status === 401 || answer.status === 403
        ? { kind: "unauthorized" }
        : { kind: "transient" };
    }
    const token = text(answer.body.access_token) ?? text(answer.body.token);
    if (token === null) return { kind: "transient" };
    const rotated = text(answer.body.refresh_token);
    storeTokens(token, rotated);
    set({ token, refreshToken: rotated ?? used });
    sendWS({ type: "auth", data: { token } });
    return { kind: "ok", token };
  };

  /** checkToken, and after an "unauthorized" one refresh and a second check. */
  const checkWithRefresh = async (token: string): Promise<TokenCheck | "signed-out"> => {
    const first = await checkToken(token);
    if (first.kind !== "unauthorized") return first;
    const refreshed = await get().refreshAccessToken();
    if (refreshed.kind === "ok") return checkToken(refreshed.token);
    return refreshed.kind === "unauthorized" ? "signed-out" : refreshed;
  };

  return {
    user: null,
    token: null,
    refreshToken: null,
    loading: true,
    showAuthModal: false,
    mfaChallenge: null,

    init: async () => {
      await loadTokens();
      const token = getStoredToken();
      if (token === null) {
        set({ loading: false });
        return;
      }
      let result = await checkToken(token);
      if (result.kind === "unauthorized" && getStoredRefreshToken() !== null) {
        const refreshed = await get().refreshAccessToken();
        if (refreshed.kind === "ok") result = await checkToken(refreshed.token);
      }
      if (result.kind === "ok") {
        signedInFromStorage(result.user);
        return;
      }
      set({ loading: false });
      if (result.kind === "transient") scheduleTokenRecheck();
    },

    setAuth: (user, token, refreshToken) => {
      storeTokens(token, refreshToken);
      set((state) => ({
        user,
        token,
        refreshToken: refreshToken ?? state.refreshToken,
        showAuthModal: false,
        mfaChallenge: null,
      }));
    },

    clearAuth: () => {
      clearStoredTokens();
      set({ user: null, token: null, refreshToken: null });
      sendWS({ type: "deauth" });
    },

    refreshUser: async () => {
      const token = get().token ?? getStoredToken();
      if (token === null) return;
      const result = await checkWithRefresh(token);
      if (result === "signed-out") get().clearAuth();
      else if (result.kind === "ok") set({ user: result.user });
    },

    refreshAvatar: async () => {
      const token = get().token ?? getStoredToken();
      if (token === null) return;
      const result = await checkToken(token);
      if (result.kind !== "ok") return;
      const current = get().user;
      set({
        user:
          current === null
            ? result.user
            : { ...current, avatar_url: result.user.avatar_url ?? null },
      });
    },

    exchangeCode: async (code) => {
      let answer: { status: number; body: Json };
      try {
        answer = await postSignIn("/auth/exchange", { code });
      } catch {
        return "failed";
      }
      if (!ok(answer.status)) return "failed";
      const mfaToken = text(answer.body.mfa_token);
      if (answer.body.mfa_required === true && mfaToken !== null) {
        set({ mfaChallenge: { mfaToken }, showAuthModal: false });
        return "mfa";
      }
      const token = text(answer.body.access_token) ?? text(answer.body.token);
      const user = userOf(answer.body);
      if (user === null || token === null) return "failed";
      get().setAuth(user, token, text(answer.body.refresh_token));
      return "ok";
    },

    verifyMfa: async (code) => {
      const challenge = get().mfaChallenge;
      if (challenge === null) return { ok: false, error: MFA_ERRORS.none };
      let answer: { status: number; body: Json };
      try {
        answer = await postSignIn("/auth/2fa/verify", {
          mfa_token: challenge.mfaToken,
          code: code.trim(),
        });
      } catch {
        return { ok: false, error: MFA_ERRORS.network };
      }
      if (!ok(answer.status)) {
        const server = mfaServerText(answer.body);
        if (answer.status === 429) return { ok: false, error: server ?? MFA_ERRORS.tooMany };
        if (answer.status === 401 || answer.status === 403) {
          return { ok: false, error: server ?? MFA_ERRORS.invalid };
        }
        return { ok: false, error: server ?? MFA_ERRORS.failed };
      }
      const token = text(answer.body.access_token) ?? text(answer.body.token);
      const user = userOf(answer.body);
      if (user === null || token === null) return { ok: false, error: MFA_ERRORS.unexpected };
      get().setAuth(user, token, text(answer.body.refresh_token));
      set({ mfaChallenge: null });
      return { ok: true };
    },

    cancelMfa: () => set({ mfaChallenge: null }),

    refreshAccessToken: () => {
      refreshInFlight ??= runRefresh().finally(() => {
        refreshInFlight = null;
      });
      return refreshInFlight;
    },

    setShowAuthModal: (showAuthModal) => set({ showAuthModal }),
  };
});

setSessionHooks({
  refreshAccessToken: () => useAuthStore.getState().refreshAccessToken(),
  signedOut: () => {
    useAuthStore.getState().clearAuth();
    useAuthStore.getState().setShowAuthModal(true);
  },
});

/** Refreshes the avatar every 30 s while a user is signed in; returns the stop routine. */
export function startAvatarRefresh(): () => void {
  let timer: ReturnType<typeof setInterval> | null = null;
  const restart = (userId: string | null) => {
    if (timer !== null) clearInterval(timer);
    timer = null;
    if (userId) {
      timer = setInterval(() => void useAuthStore.getState().refreshAvatar(), AVATAR_REFRESH_MS);
    }
  };
  restart(useAuthStore.getState().user?.id ?? null);
  const stop = useAuthStore.subscribe((state, previous) => {
    const id = state.user?.id ?? null;
    if (id !== (previous.user?.id ?? null)) restart(id);
  });
  return () => {
    stop();
    restart(null);
  };
}

/** Stops a pending re-check and forgets the module state (tests). */
export function resetAuthSessionForTesting(): void {
  if (recheckTimer !== null) clearTimeout(recheckTimer);
  recheckTimer = null;
  recheckAttempts = 0;
  refreshInFlight = null;
}

// Signed out, or signed in as someone else: what belonged to the account ends with its scope.
useAuthStore.subscribe((state, previous) => {
  const was = previous.user?.id ?? null;
  if (previous.user !== null && (state.user === null || (state.user.id ?? null) !== was))
    endAccount();
});
