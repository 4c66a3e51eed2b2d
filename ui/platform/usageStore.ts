import { create } from "zustand";

export interface UsageEvent {
  id: string;
  [key: string]: unknown;
}

export interface UsageState {
  events: UsageEvent[];
  keyRejected: { provider: string; label: string } | null;
  openSettingsTick: number;
  openSettingsCategory: string;
  snapshot: Record<string, unknown> | null;
  setEvents: (events: UsageEvent[]) => void;
  appendEvent: (event: UsageEvent) => void;
  setKeyRejected: (value: { provider: string; label: string } | null) => void;
  requestOpenSettings: (category?: string) => void;
  setSnapshot: (snapshot: Record<string, unknown>) => void;
  reset: () => void;
}

/** Newest first, at most this many. */
export const USAGE_EVENTS_KEPT = 50;

function distinctById(events: UsageEvent[]): UsageEvent[] {
  const seen = new Set<string>();
  return events.filter((event) => {
    if (seen.has(event.id)) return false;
    seen.add(event.id);
    return true;
  });
}

export const useUsageStore = create<UsageState>()((set) => ({
  events: [],
  keyRejected: null,
  openSettingsTick: 0,
  openSettingsCategory: "usage",
  snapshot: null,
  setEvents: (events) => set({ events: distinctById(events).slice(0, USAGE_EVENTS_KEPT) }),
  appendEvent: (event) =>
    set((state) =>
      state.events.some((e) => e.id === event.id)
        ? state
        : { events: [event, ...state.events].slice(0, USAGE_EVENTS_KEPT) },
    ),
  setKeyRejected: (keyRejected) => set({ keyRejected }),
  requestOpenSettings: (category = "usage") =>
    set((state) => ({
      openSettingsTick: state.openSettingsTick + 1,
      openSettingsCategory: category,
    })),
  setSnapshot: (snapshot) => set({ snapshot }),
  reset: () =>
    set({
      events: [],
      keyRejected: null,
      openSettingsTick: 0,
      openSettingsCategory: "usage",
      snapshot: null,
    }),
}));
