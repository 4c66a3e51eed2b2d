// The signed-in user and the tokens. Sign-in, refresh and the start-up check
// are added with the platform client; the Engine link reads `user` here.
import { create } from "zustand";
import { sendWS } from "../engine/socket";
import { clearStoredTokens, storeTokens } from "./tokenStorage";

export interface UserRecord {
  id: string;
  email?: string;
  username?: string;
  full_name?: string;
  norb_calling?: string;
  work_description?: string;
  avatar_url?: string | null;
  created_at?: string;
  [key: string]: unknown;
}

export interface AuthState {
  user: UserRecord | null;
  token: string | null;
  refreshToken: string | null;
  loading: boolean;
  showAuthModal: boolean;
  mfaChallenge: { mfaToken: string } | null;
  setAuth: (user: UserRecord, token: string, refreshToken: string | null) => void;
  clearAuth: () => void;
  setShowAuthModal: (show: boolean) => void;
  cancelMfa: () => void;
}

export const useAuthStore = create<AuthState>()((set) => ({
  user: null,
  token: null,
  refreshToken: null,
  loading: true,
  showAuthModal: false,
  mfaChallenge: null,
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
  setShowAuthModal: (showAuthModal) => set({ showAuthModal }),
  cancelMfa: () => set({ mfaChallenge: null }),
}));
