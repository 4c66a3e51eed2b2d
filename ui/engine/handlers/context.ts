// What every handler receives, and small readers for the loosely typed data.
import type { WindowRole } from "../../shell/windowRole";
import type { ConversationState } from "../../conversation/conversationStoreFactory";
import type { DevState } from "../../workspace/devStore";
import type { LifecycleState } from "../../workspace/lifecycleStore";
import { tables } from "../dispatchTables";
import { snapshotScope, type Scope } from "../../shell/scopes";

export type Data = Record<string, unknown>;

export interface Ctx {
  type: string;
  /** The envelope's agent. */
  agent: string | undefined;
  data: Data;
  role: WindowRole;
  now: number;
  /** Snapshots taken when the message arrived. */
  chat: ConversationState;
  designer: ConversationState;
  lifecycle: LifecycleState;
  dev: DevState;
}

export type Handler = (ctx: Ctx) => void;

export const str = (value: unknown): string | undefined =>
  typeof value === "string" ? value : undefined;
export const num = (value: unknown): number | undefined =>
  typeof value === "number" && Number.isFinite(value) ? value : undefined;
export const isRecord = (value: unknown): value is Data =>
  value !== null && typeof value === "object" && !Array.isArray(value);
export const list = (value: unknown): unknown[] => (Array.isArray(value) ? value : []);

/** The agent of events that name it on the envelope. */
export const envelopeAgent = (ctx: Ctx): string | undefined => ctx.agent ?? str(ctx.data.agent);
/** The agent of events that name it inside `data`. */
export const dataAgent = (ctx: Ctx): string | undefined => str(ctx.data.agent) ?? ctx.agent;

export function isResearchInReview(ctx: Ctx, agent: string | undefined): boolean {
  return agent === "research" && ctx.lifecycle.currentPhase === "review";
}

/**
 * Records the run of a main-agent event; true when the user cancelled that run.
 * A cancelled run's late events do not count as seen: otherwise its late end
 * would pass for the current turn's end, and the next stop would silence it
 * again instead of the turn that is running.
 */
export function cancelledMainEvent(data: Data): boolean {
  const run = str(data.run_id);
  if (run === undefined || run === "") return false;
  if (tables.cancelledRuns.has(run)) return true;
  tables.lastSeenMainRun = run;
  return false;
}

/** Where an attached block goes: the streaming message, else the last one. */
export function targetMessageId(chat: ConversationState): string | null {
  return chat.streamingMessageId ?? chat.messages[chat.messages.length - 1]?.id ?? null;
}

/** Clears the retry and stopped notices, touching the store only when one is shown. */
export function clearNotices(store: ConversationState): void {
  if (store.agentRetry !== null) store.setAgentRetry(null);
  if (store.agentStopped !== null) store.setAgentStopped(null);
}

/** Sets `streamingStartedAt` unless the run already has one. */
export function markStreamingStarted(getState: () => ConversationState, now: number): void {
  const state = getState();
  if (state.streamingStartedAt === null) state.setStreamingStartedAt(now);
}

/**
 * Runs a deferred step of a handler after `ms`, unless `scope` (what the step
 * belongs to) has ended by then. It is guarded like the frame that scheduled
 * it: a failure is logged and dropped instead of escaping into the event loop.
 * The result cancels it.
 */
export function runLater(
  ms: number,
  what: string,
  step: () => void,
  scope: Scope = snapshotScope(),
): () => void {
  return scope.timeout(ms, () => {
    try {
      step();
    } catch (error) {
      console.error(`[WS] Deferred ${what} failed:`, error);
    }
  });
}
