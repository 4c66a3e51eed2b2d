import { create } from "zustand";
import type { Step } from "./lifecycleStore";

export interface RewindPoint {
  id: string;
  kind?: string;
  title?: string;
  created_at?: string;
  phase?: string;
  abandoned?: boolean;
  anchor_message_id?: string | null;
  gate_request_id?: string | null;
  hidden_ids?: string[];
  has_changes?: boolean;
  lines_added?: number;
  lines_removed?: number;
  files_changed?: number;
}

export interface TimelineMessage {
  id: string;
  role: string;
  agent?: string;
  created_at: string;
  hidden?: boolean;
  content: string;
}

/** What the versions window shows of the project's history. */
export type Timeline = Pick<
  VersionsState,
  | "points"
  | "messages"
  | "currentPointId"
  | "gitAvailable"
  | "steps"
  | "currentPhase"
  | "agentsBusy"
>;

export interface RestoreProgress {
  phase?: string;
  received?: number;
  total?: number;
}

export interface VersionsState {
  loading: boolean;
  points: RewindPoint[];
  messages: TimelineMessage[];
  currentPointId: string | null;
  gitAvailable: boolean;
  steps: Step[];
  currentPhase: string;
  agentsBusy: boolean;
  windowError: string | null;
  restoring: boolean;
  restoreProgress: RestoreProgress | null;
  restoreError: string | null;
  overlayActive: boolean;
  overlayPct: number;
  overlayError: string | null;
  rewindingTo: string | null;
  /** The versions window sent a rewind and waits for it to start. */
  rewindPending: boolean;
  requestTimeline: () => void;
  /** Another project: its points, chat and plan are gone until its timeline comes. */
  forgetTimeline: () => void;
  /** Marks a rewind as sent: the window's error goes and the button waits. */
  beginRewind: () => void;
  endRewindPending: () => void;
  /** The Engine link closed: nothing more will arrive for a pending rewind or the overlay. */
  linkLost: () => void;
  setWindowError: (error: string | null) => void;
  startRestore: () => void;
  setRestoreProgress: (progress: RestoreProgress) => void;
  finishRestore: (error: string | null) => void;
  setTimeline: (timeline: Timeline) => void;
  /** The project moved on to `phase` (a live phase change). */
  followPhase: (phase: string) => void;
  addPoint: (point: RewindPoint) => void;
  startOverlay: (target: string) => void;
  setOverlayPct: (pct: number) => void;
  failOverlay: (message: string) => void;
  dismissOverlay: () => void;
}

/** A Git restore without news for this long is given up. */
export const RESTORE_STALL_MS = 45000;
export const RESTORE_STALLED = "The download stalled. Check your connection and try again.";
export const REWIND_LINK_LOST =
  "The connection to the Engine was lost during the rewind. Nothing was deleted — open Versions to see where the project stands.";

let stallTimer: ReturnType<typeof setTimeout> | null = null;

export const useVersionsStore = create<VersionsState>()((set, get) => {
  const stopStallTimer = () => {
    if (stallTimer !== null) clearTimeout(stallTimer);
    stallTimer = null;
  };
  const armStallTimer = () => {
    stopStallTimer();
    stallTimer = setTimeout(() => {
      stallTimer = null;
      if (get().restoring) set({ restoring: false, restoreError: RESTORE_STALLED });
    }, RESTORE_STALL_MS);
  };
  return {
    loading: false,
    points: [],
    messages: [],
    currentPointId: null,
    gitAvailable: true,
    steps: [],
    currentPhase: "discussion",
    agentsBusy: false,
    windowError: null,
    restoring: false,
    restoreProgress: null,
    restoreError: null,
    overlayActive: false,
    overlayPct: 0,
    overlayError: null,
    rewindingTo: null,
    rewindPending: false,
    requestTimeline: () => set({ loading: true, windowError: null }),
    forgetTimeline: () =>
      set({
        points: [],
        messages: [],
        currentPointId: null,
        steps: [],
        currentPhase: "discussion",
        windowError: null,
        rewindPending: false,
      }),
    followPhase: (currentPhase) => set({ currentPhase }),
    // An error ends a pending rewind, so the user can try again.
    setWindowError: (windowError) =>
      set(windowError === null ? { windowError } : { windowError, rewindPending: false }),
    // The versions window reads progress only to know the rewind began; each try starts at 0.
    beginRewind: () => set({ windowError: null, rewindPending: true, overlayPct: 0 }),
    endRewindPending: () => set({ rewindPending: false }),
    linkLost: () =>
      set((state) => {
        // A finished rewind is already reloading the window; only an unfinished one fails.
        const stranded =
          state.overlayActive && state.overlayError === null && state.overlayPct < 100;
        return {
          rewindPending: false,
          loading: false,
          overlayError: stranded ? REWIND_LINK_LOST : state.overlayError,
        };
      }),
    startRestore: () => {
      set({ restoring: true, restoreProgress: null, restoreError: null });
      armStallTimer();
    },
    setRestoreProgress: (restoreProgress) => {
      set({ restoreProgress });
      if (get().restoring) armStallTimer();
    },
    finishRestore: (restoreError) => {
      stopStallTimer();
      set({ restoring: false, restoreError });
    },
    setTimeline: (timeline) => set({ ...timeline, loading: false }),
    addPoint: (point) =>
      set((state) =>
        state.points.some((p) => p.id === point.id) ? state : { points: [...state.points, point] },
      ),
    startOverlay: (rewindingTo) =>
      set({ overlayActive: true, overlayPct: 0, overlayError: null, rewindingTo }),
    setOverlayPct: (pct) => set((state) => ({ overlayPct: Math.max(state.overlayPct, pct) })),
    failOverlay: (overlayError) => set({ overlayError }),
    dismissOverlay: () =>
      set({ overlayActive: false, overlayPct: 0, overlayError: null, rewindingTo: null }),
  };
});
