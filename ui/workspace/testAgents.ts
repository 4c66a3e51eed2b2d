// Testing agents as both test stores keep them.
import { textOf } from "../engine/records";

export interface TestRetry {
  attempt: number;
  maxRetries: number;
  error: string;
  at: number;
}

export interface TestingAgent {
  id: string;
  name: string;
  status: "idle" | "running" | "failed" | "ended";
  turn?: number;
  failReason?: string;
  retry?: TestRetry;
  lastAction?: string;
  lastActionFailed?: boolean;
}

export interface TestRetryReport {
  taId: string;
  attempt: number;
  maxRetries: number;
  error: string;
}

const STATUSES = new Set(["idle", "running", "failed", "ended"]);

export function readStatus(value: unknown): TestingAgent["status"] {
  return typeof value === "string" && STATUSES.has(value)
    ? (value as TestingAgent["status"])
    : "idle";
}

function text(value: unknown): string | undefined {
  return typeof value === "string" ? value : undefined;
}

/** Applies a `ta_update` to the agent list; `withAction` keeps the last action (main window). */
export function applyAgentUpdate(
  agents: TestingAgent[],
  data: Record<string, unknown>,
  withAction: boolean,
): TestingAgent[] {
  const id = textOf(data.id);
  const status = readStatus(data.status);
  const index = agents.findIndex((a) => a.id === id);
  const old = index >= 0 ? agents[index] : undefined;
  const updated: TestingAgent = {
    id,
    name: text(data.name) ?? old?.name ?? id,
    status,
  };
  if (typeof data.turn === "number") updated.turn = data.turn;
  else if (old?.turn !== undefined) updated.turn = old.turn;
  const failReason = text(data.fail_reason) ?? (status === "failed" ? old?.failReason : undefined);
  if (failReason !== undefined) updated.failReason = failReason;
  if (withAction) {
    const lastAction = text(data.last_action) ?? old?.lastAction;
    if (lastAction !== undefined) updated.lastAction = lastAction;
    updated.lastActionFailed = data.last_failed === true;
  }
  if (index < 0) return [...agents, updated];
  const next = agents.slice();
  next[index] = updated;
  return next;
}

export function applyRetry(agents: TestingAgent[], report: TestRetryReport): TestingAgent[] {
  return agents.map((a) =>
    a.id === report.taId
      ? {
          ...a,
          retry: {
            attempt: report.attempt,
            maxRetries: report.maxRetries,
            error: report.error,
            at: Date.now(),
          },
        }
      : a,
  );
}

export function startingAgents(list: unknown): TestingAgent[] {
  if (!Array.isArray(list)) return [];
  return list.map((entry) => {
    const record = (entry ?? {}) as Record<string, unknown>;
    return {
      id: textOf(record.id),
      name: textOf(record.name),
      status: "idle",
      turn: 0,
    };
  });
}
