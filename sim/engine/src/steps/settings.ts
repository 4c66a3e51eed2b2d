// The scenario step in which an agent writes the project's config or secrets: the writing
// indicator, the update with its diff as a new chat message, and the indicator's end.
import { randomUUID } from "node:crypto";
import { isObj, type Obj } from "../../../shared/validate";
import type { Log } from "../../../shared/log";
import type { ScenarioStep } from "../scenario";
import { settingsSetsOf, type SetKind } from "../settings-sets";
import type { Store } from "../store";

export const SETTINGS_STEP_FIELDS = {
  settings_write: {
    set: "string",
    agent: "string?",
    entries: "array?",
    remove: "array?",
    hold_ms: "number?",
    new_message: "boolean?",
  },
  settings_state: { set: "string" },
} as const;

export function isSettingsStep(action: string): action is keyof typeof SETTINGS_STEP_FIELDS {
  return Object.hasOwn(SETTINGS_STEP_FIELDS, action);
}

export interface SettingsStepContext {
  projectId: string;
  store: Store;
  log: Log;
  emit(type: string, agent: string, data: Obj): void;
  /** Adds a block to the reply in progress (or the last message) as it is stored. */
  attachBlock(block: Obj): void;
  /** Waits `ms` (not at all when streaming at full speed). */
  hold(ms: number): Promise<void>;
}

/** How long the writing view shows by default, so a watcher sees it. */
const DEFAULT_HOLD_MS = 600;

export async function runSettingsStep(ctx: SettingsStepContext, s: ScenarioStep): Promise<void> {
  const kind = s.set as string;
  if (kind !== "config" && kind !== "secrets") {
    throw new Error(`settings_write: "set" must be "config" or "secrets", not ${kind}`);
  }
  if (s.do === "settings_state") {
    // The whole set as the Engine holds it, as it pushes it after a change the UI did not make.
    const set = settingsSetsOf(ctx.store, ctx.log).get(ctx.projectId, kind as SetKind);
    ctx.emit(`${kind}_state`, "dev", { values: set.values, schema: set.schema });
    return;
  }
  const agent = typeof s.agent === "string" ? s.agent : "dev";
  const entries = Array.isArray(s.entries) ? s.entries.filter(isObj) : [];
  const remove = Array.isArray(s.remove)
    ? s.remove.filter((k): k is string => typeof k === "string")
    : [];
  const sets = settingsSetsOf(ctx.store, ctx.log);

  ctx.emit(`${kind}_writing`, agent, { agent, started: true });
  await ctx.hold(typeof s.hold_ms === "number" ? s.hold_ms : DEFAULT_HOLD_MS);
  const diff = sets.agentWrite(ctx.projectId, kind as SetKind, entries, remove);
  const set = sets.get(ctx.projectId, kind as SetKind);
  const id = randomUUID();
  const createdAt = new Date().toISOString();
  const block = { type: `${kind}_diff`, agent, diff };
  // Without a message of its own, the diff joins the reply in progress (or the last message).
  const ownMessage = s.new_message !== false;
  if (ownMessage) {
    ctx.store.addMessage(ctx.projectId, {
      id,
      role: "assistant",
      agent: "dev",
      content: JSON.stringify([block]),
      created_at: createdAt,
    });
  } else ctx.attachBlock(block);
  ctx.emit(`${kind}_updated`, agent, {
    agent,
    diff,
    values: set.values,
    schema: set.schema,
    ...(ownMessage ? { new_message_id: id, new_message_created_at: createdAt } : {}),
  });
  ctx.emit(`${kind}_writing`, agent, { agent, started: false });
}
