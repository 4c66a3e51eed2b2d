// The dispatcher's memory that ties the pieces of one tool call or one agent
// run together. Per window, in memory only.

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

export interface PendingSettle {
  chat: "main" | "designer";
  timer: ReturnType<typeof setTimeout>;
  apply: () => void;
}

export const tables = {
  /** Call id to the time its shimmer block appeared. */
  shimmerStarts: new Map<string, number>(),
  /** Call id to a tool result held back until its spinner has shown long enough. */
  pendingSettles: new Map<string, PendingSettle>(),
  currentMainRun: null as string | null,
  lastSeenMainRun: null as string | null,
  /** Runs the user cancelled; their late events are dropped. */
  cancelledRuns: new Set<string>(),
  designerCancelled: false,
  /** Call id to the argument text of an "ask_questions" call so far. */
  questionBuffers: new Map<string, string>(),
  liveDevQuestionCall: null as string | null,
  /** Calls whose chat entry a content delta made before their start arrived. */
  exchangeWriteCalls: new Set<string>(),
  liveCodeStreams: new Map<string, { filePath: string; content: string }>(),
  /** Call id to all output a developer command printed. */
  commandOutput: new Map<string, string>(),
  devToolCalls: new Map<string, DevToolCall>(),
  devCompactionId: null as string | null,
  devClearTimer: null as ReturnType<typeof setTimeout> | null,
  /** The pending install of the last project snapshot's messages. */
  snapshotTimer: null as ReturnType<typeof setTimeout> | null,
  pendingDevNotification: null as PendingDevNotification | null,
};

/** Empties the tables that belong to one connection. */
export function clearConnectionTables(): void {
  tables.shimmerStarts.clear();
  for (const pending of tables.pendingSettles.values()) clearTimeout(pending.timer);
  tables.pendingSettles.clear();
  tables.liveCodeStreams.clear();
  tables.exchangeWriteCalls.clear();
  tables.commandOutput.clear();
}

/** Back to the window-load state (tests). */
export function resetDispatchTables(): void {
  clearConnectionTables();
  tables.currentMainRun = null;
  tables.lastSeenMainRun = null;
  tables.cancelledRuns.clear();
  tables.designerCancelled = false;
  tables.questionBuffers.clear();
  tables.liveDevQuestionCall = null;
  tables.devToolCalls.clear();
  tables.devCompactionId = null;
  if (tables.devClearTimer !== null) clearTimeout(tables.devClearTimer);
  tables.devClearTimer = null;
  if (tables.snapshotTimer !== null) clearTimeout(tables.snapshotTimer);
  tables.snapshotTimer = null;
  tables.pendingDevNotification = null;
}

/** Marks the main run the user stopped, so its late events are dropped. */
export function cancelMainRun(): void {
  const run = tables.lastSeenMainRun ?? tables.currentMainRun;
  if (run !== null) tables.cancelledRuns.add(run);
}

export function cancelDesignerReply(): void {
  tables.designerCancelled = true;
}

export function clearDesignerTakeBack(): void {
  tables.designerCancelled = false;
}
