// The versions timeline as sets over one order of the chat: each point's visible set is
// "everything up to its anchor, less what it hides", so a membership test is an index
// comparison and a set lookup, never a list of points times messages.
import { parseMessageBlocks } from "../../engine/parseMessageBlocks";
import type { RewindPoint, TimelineMessage } from "../versionsStore";

const byTimeThenId = (a: { created_at?: string; id: string }, b: typeof a) => {
  const at = a.created_at ?? "";
  const bt = b.created_at ?? "";
  if (at !== bt) return at < bt ? -1 : 1;
  return a.id < b.id ? -1 : a.id > b.id ? 1 : 0;
};

export interface PointSets {
  point: RewindPoint;
  /** Position of the anchor in the ordered chat, or -1 without an anchor. */
  anchorIndex: number;
  anchorId: string | null;
  hidden: ReadonlySet<string>;
  /** The predecessor's sets; null when everything visible is added. */
  predecessor: PointSets | null;
}

export interface Timeline {
  /** The chat in order (created_at, then id). */
  messages: TimelineMessage[];
  /** Message id to its position in `messages`. */
  order: ReadonlyMap<string, number>;
  /** Every point in order, oldest first. */
  points: PointSets[];
  byId: ReadonlyMap<string, PointSets>;
}

function gateAnchor(
  messages: TimelineMessage[],
  requestId: string,
  cache: Map<string, string | null>,
): string | null {
  const known = cache.get(requestId);
  if (known !== undefined) return known;
  let found: string | null = null;
  for (let i = messages.length - 1; i >= 0 && found === null; i -= 1) {
    const message = messages[i] as TimelineMessage;
    // Parsing is the costly part: only messages that mention the request are read.
    if (typeof message.content !== "string" || !message.content.includes(requestId)) continue;
    const blocks = parseMessageBlocks(message.content);
    if (blocks.some((b) => b.type === "request_gate" && b.requestId === requestId)) {
      found = message.id;
    }
  }
  cache.set(requestId, found);
  return found;
}

/** Orders the chat and the points and works out each point's sets once. */
export function buildTimeline(
  rawPoints: readonly RewindPoint[],
  rawMessages: readonly TimelineMessage[],
): Timeline {
  const messages = [...rawMessages].sort(byTimeThenId);
  const order = new Map<string, number>();
  messages.forEach((m, i) => order.set(m.id, i));
  const gateCache = new Map<string, string | null>();
  const points: PointSets[] = [...rawPoints].sort(byTimeThenId).map((point) => {
    let anchorId: string | null = null;
    if (point.anchor_message_id && order.has(point.anchor_message_id)) {
      anchorId = point.anchor_message_id;
    } else if (point.gate_request_id) {
      anchorId = gateAnchor(messages, point.gate_request_id, gateCache);
    }
    return {
      point,
      anchorId,
      anchorIndex: anchorId === null ? -1 : (order.get(anchorId) as number),
      hidden: new Set(point.hidden_ids ?? []),
      predecessor: null,
    };
  });
  for (const sets of points) {
    const time = sets.point.created_at ?? "";
    let best: PointSets | null = null;
    for (const other of points) {
      if (other === sets || (other.point.created_at ?? "") >= time) continue;
      if (other.anchorId === null || !isVisible(sets, other.anchorId, order)) continue;
      if (best === null || byTimeThenId(best.point, other.point) < 0) best = other;
    }
    sets.predecessor = best;
  }
  const byId = new Map(points.map((p) => [p.point.id, p]));
  return { messages, order, points, byId };
}

export function isVisible(
  sets: PointSets,
  messageId: string,
  order: ReadonlyMap<string, number>,
): boolean {
  const index = order.get(messageId);
  return (
    index !== undefined &&
    sets.anchorIndex >= 0 &&
    index <= sets.anchorIndex &&
    !sets.hidden.has(messageId)
  );
}

export function isAdded(
  sets: PointSets,
  messageId: string,
  order: ReadonlyMap<string, number>,
): boolean {
  if (!isVisible(sets, messageId, order)) return false;
  return sets.predecessor === null || !isVisible(sets.predecessor, messageId, order);
}

/** How many other live points would move to Abandoned on a rewind to `sets`. */
export function abandonCount(timeline: Timeline, sets: PointSets): number {
  let count = 0;
  for (const other of timeline.points) {
    if (other === sets || other.point.abandoned === true || other.anchorId === null) continue;
    if (!isVisible(sets, other.anchorId, timeline.order)) count += 1;
  }
  return count;
}

export function currentPointId(timeline: Timeline, stored: string | null): string | null {
  if (stored !== null && timeline.byId.has(stored)) return stored;
  for (let i = timeline.points.length - 1; i >= 0; i -= 1) {
    const sets = timeline.points[i] as PointSets;
    if (sets.point.abandoned !== true) return sets.point.id;
  }
  return null;
}

/** Live points newest first, then the abandoned ones newest first. */
function searchOrder(timeline: Timeline): PointSets[] {
  const newestFirst = [...timeline.points].reverse();
  return [
    ...newestFirst.filter((p) => p.point.abandoned !== true),
    ...newestFirst.filter((p) => p.point.abandoned === true),
  ];
}

/** The point that brought a message in: the first whose added set holds it. */
export function pointOfMessage(timeline: Timeline, messageId: string): PointSets | null {
  return searchOrder(timeline).find((p) => isAdded(p, messageId, timeline.order)) ?? null;
}

/** The first message of a point's added set, else its anchor. */
export function scrollTargetOf(timeline: Timeline, sets: PointSets): string | null {
  for (let i = 0; i <= sets.anchorIndex; i += 1) {
    const id = (timeline.messages[i] as TimelineMessage).id;
    if (isAdded(sets, id, timeline.order)) return id;
  }
  return sets.anchorId;
}

export type MessageLook = "added" | "plain" | "gone";

/** How a message is drawn against the focused point (or none). */
export function messageLook(
  timeline: Timeline,
  focused: PointSets | null,
  message: TimelineMessage,
): { look: MessageLook; absent: boolean } {
  if (focused === null) return { look: message.hidden === true ? "gone" : "plain", absent: false };
  const visible = isVisible(focused, message.id, timeline.order);
  if (!visible) return { look: "gone", absent: message.hidden === true };
  return { look: isAdded(focused, message.id, timeline.order) ? "added" : "plain", absent: false };
}

export function isGatePoint(point: RewindPoint): boolean {
  return point.kind === "gate" || Boolean(point.gate_request_id);
}

export function impactText(point: RewindPoint, count: number): string {
  const gate = isGatePoint(point) ? "Brings the request back, unanswered. " : "";
  if (count === 0) return `${gate}Nothing moves to Abandoned.`;
  const one = count === 1;
  return `${gate}${count} point${one ? "" : "s"} move${one ? "s" : ""} to Abandoned — rewindable anytime.`;
}

export const countText = (n: number) => `${n} point${n === 1 ? "" : "s"}`;

/** "+24 −1 · 3 files", or "no file changes". */
export function changeText(point: RewindPoint): string {
  const files = point.files_changed ?? 0;
  if (point.has_changes !== true && files === 0) return "no file changes";
  return `+${point.lines_added ?? 0} −${point.lines_removed ?? 0} · ${files} file${files === 1 ? "" : "s"}`;
}

const midnight = (date: Date) =>
  new Date(date.getFullYear(), date.getMonth(), date.getDate()).getTime();

/** The date heading a point sits under, counted between local midnights. */
export function dayHeading(createdAt: string | undefined, now: Date): string {
  const date = new Date(createdAt ?? "");
  if (Number.isNaN(date.getTime())) return "Earlier";
  const days = Math.round((midnight(now) - midnight(date)) / 86_400_000);
  if (days <= 0) return "Today";
  if (days === 1) return "Yesterday";
  if (days <= 6) return "This week";
  return date.toLocaleDateString();
}

export function timeText(createdAt: string | undefined): string {
  const date = new Date(createdAt ?? "");
  if (Number.isNaN(date.getTime())) return "";
  const pad = (n: number) => String(n).padStart(2, "0");
  return `${pad(date.getHours())}:${pad(date.getMinutes())}`;
}

/** Rows grouped under their headings, newest first. */
export function groupByDay(
  points: PointSets[],
  now: Date,
): { heading: string; points: PointSets[] }[] {
  const groups: { heading: string; points: PointSets[] }[] = [];
  for (const sets of [...points].reverse()) {
    const heading = dayHeading(sets.point.created_at, now);
    const last = groups[groups.length - 1];
    if (last?.heading === heading) last.points.push(sets);
    else groups.push({ heading, points: [sets] });
  }
  return groups;
}

export function restoreText(progress: {
  phase?: string;
  received?: number;
  total?: number;
}): string {
  const verb = progress.phase === "downloading" ? "Downloading" : "Unpacking";
  const total = progress.total ?? 0;
  const pct =
    total > 0 ? ` ${Math.min(100, Math.round(((progress.received ?? 0) / total) * 100))}%` : "";
  return `${verb} Git…${pct}`;
}

/** Animated scroll time for a distance in pixels; 0 means jump. */
export function scrollDuration(distance: number): number {
  const d = Math.abs(distance);
  if (d < 2) return 0;
  return Math.min(700, 280 + d * 0.35);
}

export const easeOutCubic = (t: number) => 1 - (1 - t) ** 3;

export const AGENT_LABELS: Record<string, string> = {
  dev: "DEVELOPER AGENT",
  recap: "RECAP AGENT",
};

export function messageLabel(message: TimelineMessage): string {
  if (message.role === "user") return "YOU";
  if (message.role === "system") return "SYSTEM";
  return AGENT_LABELS[message.agent ?? ""] ?? "MAIN AGENT";
}
