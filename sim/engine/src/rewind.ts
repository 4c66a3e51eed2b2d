import { randomUUID } from "node:crypto";
import fs from "node:fs";
import { isObj, type Obj } from "../../shared/validate";
import type { Store } from "./store";
import type { PendingRequest, RewindPoint, StoredMessage } from "./types";

/** Request-gate blocks of a stored message (content is a block list as JSON, or plain text). */
function gateBlocks(message: StoredMessage): Obj[] {
  if (!message.content.startsWith("[")) return [];
  try {
    const blocks: unknown = JSON.parse(message.content);
    return Array.isArray(blocks)
      ? blocks.filter((b): b is Obj => isObj(b) && b.type === "request_gate")
      : [];
  } catch {
    return [];
  }
}

// Messages stored in the same millisecond keep the order they were stored in (the sort is
// stable): a tie broken by id could put a user's message after the reply it led to.
const ordered = (messages: readonly StoredMessage[]) =>
  [...messages].sort((a, b) =>
    a.created_at < b.created_at ? -1 : a.created_at > b.created_at ? 1 : 0,
  );

/** The message a point stands at: its anchor, else the latest one holding its gate. */
export function anchorOf(point: RewindPoint, messages: readonly StoredMessage[]): string | null {
  if (point.anchor_message_id && messages.some((m) => m.id === point.anchor_message_id)) {
    return point.anchor_message_id;
  }
  if (!point.gate_request_id) return null;
  const holder = [...ordered(messages)]
    .reverse()
    .find((m) => gateBlocks(m).some((b) => b.requestId === point.gate_request_id));
  return holder?.id ?? null;
}

/** Ids of the messages a point shows: up to its anchor, less what it hides. */
export function visibleSet(point: RewindPoint, messages: readonly StoredMessage[]): Set<string> {
  const anchor = anchorOf(point, messages);
  const visible = new Set<string>();
  if (anchor === null) return visible;
  const hidden = new Set(point.hidden_ids);
  for (const m of ordered(messages)) {
    if (!hidden.has(m.id)) visible.add(m.id);
    if (m.id === anchor) break;
  }
  return visible;
}

/** Where a point keeps the project folder as it was when the point landed. */
function pointFiles(store: Store, projectId: string, pointId: string): string {
  return store.projectFile(projectId, `points/${pointId}`);
}

/** Keeps a copy of the project folder for a point, so a rewind can bring its files back. */
function keepFiles(store: Store, projectId: string, pointId: string): void {
  const from = store.workspaceDir(projectId);
  const to = pointFiles(store, projectId, pointId);
  fs.mkdirSync(to, { recursive: true });
  if (fs.existsSync(from)) fs.cpSync(from, to, { recursive: true });
}

/** Puts the project folder back as a point kept it; a point without a copy leaves it alone. */
function restoreFiles(store: Store, projectId: string, pointId: string): void {
  const from = pointFiles(store, projectId, pointId);
  if (!fs.existsSync(from)) return;
  const to = store.workspaceDir(projectId);
  fs.rmSync(to, { recursive: true, force: true });
  fs.cpSync(from, to, { recursive: true });
}

/** A new point at the project as it is now; `gate` ties it to the latest request gate. */
export function makeRewindPoint(store: Store, projectId: string, step: Obj): RewindPoint {
  const messages = store.messages(projectId);
  const state = store.state(projectId);
  const filesChanged = typeof step.files_changed === "number" ? step.files_changed : 0;
  let gateRequestId: string | null = null;
  if (step.gate === true) {
    for (const m of ordered(messages)) {
      for (const block of gateBlocks(m)) gateRequestId = String(block.requestId);
    }
  }
  const id = randomUUID();
  keepFiles(store, projectId, id);
  return {
    id,
    kind: step.gate === true ? "gate" : typeof step.kind === "string" ? step.kind : "main",
    title: String(step.title),
    created_at: new Date().toISOString(),
    phase: state.current_phase ?? "discussion",
    abandoned: false,
    anchor_message_id: gateRequestId === null ? (messages[messages.length - 1]?.id ?? null) : null,
    gate_request_id: gateRequestId,
    // What an earlier rewind undid stays out of this point's chat.
    hidden_ids: messages.filter((m) => m.reverted_timeline === 1).map((m) => m.id),
    has_changes: filesChanged > 0,
    lines_added: typeof step.lines_added === "number" ? step.lines_added : 0,
    lines_removed: typeof step.lines_removed === "number" ? step.lines_removed : 0,
    files_changed: filesChanged,
    plan: structuredClone(state.steps),
  };
}

/**
 * Moves the project to a point: its chat, plan, phase and project files come back, messages it
 * does not show are marked reverted, and points whose anchor it does not show move to
 * Abandoned. A gate point brings its request back, unanswered. No message is deleted.
 */
export function applyRewind(store: Store, projectId: string, target: RewindPoint): void {
  restoreFiles(store, projectId, target.id);
  const messages = store.messages(projectId);
  const visible = visibleSet(target, messages);
  store.changeMessages(projectId, (list) => {
    for (const m of list) {
      if (visible.has(m.id)) delete m.reverted_timeline;
      else m.reverted_timeline = 1;
    }
    return true;
  });
  let reopened: PendingRequest | null = null;
  if (target.gate_request_id) {
    const requestId = target.gate_request_id;
    store.changeMessages(projectId, (list) => {
      let changed = false;
      for (const m of list) {
        const blocks = gateBlocks(m);
        const gate = blocks.find((b) => b.requestId === requestId);
        if (!gate) continue;
        const all = JSON.parse(m.content) as Obj[];
        for (const block of all)
          if (block.type === "request_gate" && block.requestId === requestId)
            block.status = "pending";
        m.content = JSON.stringify(all);
        reopened = {
          id: requestId,
          type: String(gate.requestType ?? "request_step"),
          data: JSON.stringify(gate.displayData ?? {}),
          created_at: new Date().toISOString(),
        };
        changed = true;
      }
      return changed;
    });
  }
  store.updateState(projectId, (st) => {
    for (const p of st.rewind_points) {
      const anchor = anchorOf(p, messages);
      p.abandoned = p.id !== target.id && anchor !== null && !visible.has(anchor);
    }
    st.current_point_id = target.id;
    st.current_phase = target.phase;
    if (target.plan) st.steps = structuredClone(target.plan);
    if (reopened && !st.pending_requests.some((r) => r.id === reopened?.id)) {
      st.pending_requests.push(reopened);
    }
  });
}

/** A point as the windows see it: without the plan kept for rewinding. */
export function shownPoint(point: RewindPoint): Omit<RewindPoint, "plan"> {
  const { plan: _plan, ...shown } = point;
  return shown;
}
