import { create } from "zustand";

export interface ConnectionState {
  /** The Engine socket is open. */
  connected: boolean;
  /** A reconnect attempt is scheduled. */
  reconnecting: boolean;
  setConnected: (connected: boolean) => void;
  setReconnecting: (reconnecting: boolean) => void;
}

export const useConnectionStore = create<ConnectionState>()((set) => ({
  connected: false,
  reconnecting: false,
  setConnected: (connected) => set({ connected }),
  setReconnecting: (reconnecting) => set({ reconnecting }),
}));
