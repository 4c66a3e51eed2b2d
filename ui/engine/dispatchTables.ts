// The dispatcher's memory that ties the pieces of one tool call or one agent
// run together, in memory only. Each entry lives in the scope it belongs to
// (shell/scopes): the connection's tables are the window's and empty on
// disconnect; the others are read from the current project, snapshot or run,
// so they start empty with each and are gone when it ends.
import {
  projectScope,
  runScope,
  slotKey,
  snapshotScope,
  startRun,
  endAllScopes,
} from "../shell/scopes";

export interface DevToolCall {
  toolName: string;
  label: string;
  activityId: string;
  startTime: number;
  hadContentStream: boolean;
}

export interface PendingDevNotification {
  stepNumber: number | null;
  stepTitle: string | null;
  projectId: string | null;
}

/** A tool result held back until its spinner has shown long enough. */
export interface PendingSettle {
  chat: "main" | "designer";
  cancel: () => void;
  apply: () => void;
}

const PROJECT = slotKey(() => ({
  currentMainRun: null as string | null,
  pendingDevNotification: null as PendingDevNotification | null,
}));

const SNAPSHOT = slotKey(() => ({
  lastSeenMainRun: null as string | null,
  /** Runs the user cancelled; their late events are dropped. */
  cancelledRuns: new Set<string>(),
  /** Call id to the argument text of an "ask_questions" call so far. */
  questionBuffers: new Map<string, string>(),
  /** Call id to its held-back result; the timers end with the snapshot. */
  pendingSettles: new Map<string, PendingSettle>(),
}));

const DEV_RUN = slotKey(() => ({
  devToolCalls: new Map<string, DevToolCall>(),
  liveDevQuestionCall: null as string | null,
  devCompactionId: null as string | null,
}));

const DESIGNER_RUN = slotKey(() => ({ takenBack: false }));

const project = () => projectScope().slot(PROJECT);
const snapshot = () => snapshotScope().slot(SNAPSHOT);
const devRun = () => runScope("dev").slot(DEV_RUN);
const designerRun = () => runScope("designer").slot(DESIGNER_RUN);

export const tables = {
  /** Call id to the time its shimmer block appeared. */
  shimmerStarts: new Map<string, number>(),
  /** Calls whose chat entry a content delta made before their start arrived. */
  exchangeWriteCalls: new Set<string>(),
  liveCodeStreams: new Map<string, { filePath: string; content: string }>(),
  /** Call id to all output a developer command printed. */
  commandOutput: new Map<string, string>(),

  get currentMainRun(): string | null {
    return project().currentMainRun;
  },
  set currentMainRun(run: string | null) {
    project().currentMainRun = run;
  },
  get pendingDevNotification(): PendingDevNotification | null {
    return project().pendingDevNotification;
  },
  set pendingDevNotification(pending: PendingDevNotification | null) {
    project().pendingDevNotification = pending;
  },
  get lastSeenMainRun(): string | null {
    return snapshot().lastSeenMainRun;
  },
  set lastSeenMainRun(run: string | null) {
    snapshot().lastSeenMainRun = run;
  },
  get cancelledRuns(): Set<string> {
    return snapshot().cancelledRuns;
  },
  get questionBuffers(): Map<string, string> {
    return snapshot().questionBuffers;
  },
  get pendingSettles(): Map<string, PendingSettle> {
    return snapshot().pendingSettles;
  },
  get devToolCalls(): Map<string, DevToolCall> {
    return devRun().devToolCalls;
  },
  get liveDevQuestionCall(): string | null {
    return devRun().liveDevQuestionCall;
  },
  set liveDevQuestionCall(call: string | null) {
    devRun().liveDevQuestionCall = call;
  },
  get devCompactionId(): string | null {
    return devRun().devCompactionId;
  },
  set devCompactionId(id: string | null) {
    devRun().devCompactionId = id;
  },
  /** The designer's reply was taken back: its run's tokens and tool starts are dropped. */
  get designerCancelled(): boolean {
    return designerRun().takenBack;
  },
};

/** Empties the tables that belong to one connection. */
export function clearConnectionTables(): void {
  tables.shimmerStarts.clear();
  for (const pending of tables.pendingSettles.values()) pending.cancel();
  tables.pendingSettles.clear();
  tables.liveCodeStreams.clear();
  tables.exchangeWriteCalls.clear();
  tables.commandOutput.clear();
}

/** Back to the window-load state (tests): every scope ends. */
export function resetDispatchTables(): void {
  clearConnectionTables();
  endAllScopes();
}

/** Marks the main run the user stopped, so its late events are dropped. */
export function cancelMainRun(): void {
  const run = tables.lastSeenMainRun ?? tables.currentMainRun;
  if (run !== null) tables.cancelledRuns.add(run);
}

export function cancelDesignerReply(): void {
  designerRun().takenBack = true;
}

export function clearDesignerTakeBack(): void {
  designerRun().takenBack = false;
}

/** A new developer run: the last one's calls, question and compaction, and its clear timer, end. */
export function startDevRun(): void {
  startRun("dev");
}

/** What waits for the selected project's next snapshot to be shown; a switch drops it. */
const LANDING = slotKey(() => [] as Array<() => void>);

/** Runs `then` once the selected project's next snapshot has been installed. */
export function afterNextSnapshot(then: () => void): void {
  projectScope().slot(LANDING).push(then);
}

/** The snapshot's messages are in: what waited for them runs. */
export function snapshotLanded(): void {
  for (const then of projectScope().slot(LANDING).splice(0)) {
    try {
      then();
    } catch (error) {
      console.error("[WS] After-snapshot step failed:", error);
    }
  }
}
