import { describe, expect, it } from "vitest";
import type { RewindPoint, TimelineMessage } from "../versionsStore";
import {
  abandonCount,
  buildTimeline,
  changeText,
  currentPointId,
  dayHeading,
  impactText,
  isAdded,
  isVisible,
  messageLook,
  pointOfMessage,
  restoreText,
  scrollTargetOf,
  type Timeline,
} from "./timelineModel";

const at = (minute: number) => `2025-03-01T10:${String(minute).padStart(2, "0")}:00.000Z`;
const msg = (
  id: string,
  minute: number,
  extra: Partial<TimelineMessage> = {},
): TimelineMessage => ({
  id,
  role: "user",
  created_at: at(minute),
  content: id,
  ...extra,
});
const point = (id: string, minute: number, extra: Partial<RewindPoint> = {}): RewindPoint => ({
  id,
  title: id,
  created_at: at(minute),
  abandoned: false,
  ...extra,
});

const gateContent = JSON.stringify([
  { type: "text", content: "Ready to build." },
  {
    type: "request_gate",
    requestId: "req-1",
    requestType: "request_step",
    displayData: {},
    status: "accepted",
  },
]);

// m1..m6 in time; m3 holds the gate; "m4b" shares m4's time and sorts after it by id.
const messages = [
  msg("m6", 6),
  msg("m1", 1),
  msg("m2", 2),
  msg("m3", 3, { content: gateContent, role: "assistant" }),
  msg("m4b", 4),
  msg("m4", 4),
  msg("m5", 5, { hidden: true }),
];
const points = [
  point("A", 10, { anchor_message_id: "m2" }),
  point("G", 11, { kind: "gate", gate_request_id: "req-1" }),
  point("B", 12, { anchor_message_id: "m4b", hidden_ids: ["m2"] }),
  point("X", 13, { anchor_message_id: "m6", abandoned: true }),
  point("N", 14, { anchor_message_id: "gone-message" }),
];
const timeline: Timeline = buildTimeline(points, messages);
const sets = (id: string) => timeline.byId.get(id)!;
const members = (id: string, test: typeof isVisible) =>
  timeline.messages.map((m) => m.id).filter((m) => test(sets(id), m, timeline.order));

describe("visible and added sets", () => {
  it("orders by time then id", () => {
    expect(timeline.messages.map((m) => m.id)).toEqual(["m1", "m2", "m3", "m4", "m4b", "m5", "m6"]);
  });

  it.each([
    ["A", ["m1", "m2"], ["m1", "m2"]],
    // A gate point without its own anchor is anchored at the message holding the gate.
    ["G", ["m1", "m2", "m3"], ["m3"]],
    // Hidden messages leave the visible set; the predecessor is the latest earlier point whose
    // anchor B still shows (G), not A, whose anchor B hides.
    ["B", ["m1", "m3", "m4", "m4b"], ["m4", "m4b"]],
    // m2 comes back: B, X's predecessor, hid it.
    ["X", ["m1", "m2", "m3", "m4", "m4b", "m5", "m6"], ["m2", "m5", "m6"]],
    ["N", [], []],
  ])("point %s sees %j and adds %j", (id, visible, added) => {
    expect(members(id, isVisible)).toEqual(visible);
    expect(members(id, isAdded)).toEqual(added);
  });

  it.each([
    // Rewinding to A would abandon G and B; X is abandoned already, N has no anchor.
    ["A", 2],
    ["G", 1],
    // B hides A's anchor, so A would go.
    ["B", 1],
    // Nothing is visible from a point without anchor: every other anchored live point goes.
    ["N", 3],
  ])("rewinding to %s moves %i points to Abandoned", (id, count) => {
    expect(abandonCount(timeline, sets(id))).toBe(count);
  });

  it("finds a message's point among live points first, newest first", () => {
    expect(pointOfMessage(timeline, "m3")?.point.id).toBe("G");
    expect(pointOfMessage(timeline, "m6")?.point.id).toBe("X");
    expect(pointOfMessage(timeline, "m1")?.point.id).toBe("A");
    expect(scrollTargetOf(timeline, sets("B"))).toBe("m4");
    expect(scrollTargetOf(timeline, sets("N"))).toBeNull();
  });

  it("draws messages against the focused point", () => {
    const look = (focus: string | null, id: string) =>
      messageLook(
        timeline,
        focus === null ? null : sets(focus),
        timeline.messages.find((m) => m.id === id)!,
      );
    expect(look(null, "m5")).toEqual({ look: "gone", absent: false });
    expect(look(null, "m1")).toEqual({ look: "plain", absent: false });
    expect(look("B", "m4")).toEqual({ look: "added", absent: false });
    expect(look("B", "m1")).toEqual({ look: "plain", absent: false });
    expect(look("B", "m5")).toEqual({ look: "gone", absent: true });
    expect(look("N", "m1")).toEqual({ look: "gone", absent: false });
  });

  it("takes the stored current point, else the newest live one", () => {
    expect(currentPointId(timeline, "A")).toBe("A");
    expect(currentPointId(timeline, null)).toBe("N");
    expect(currentPointId(timeline, "unknown")).toBe("N");
  });
});

describe("texts", () => {
  it.each([
    [point("p", 1), 0, "Nothing moves to Abandoned."],
    [point("p", 1), 1, "1 point moves to Abandoned — rewindable anytime."],
    [point("p", 1), 3, "3 points move to Abandoned — rewindable anytime."],
    [
      point("p", 1, { kind: "gate" }),
      0,
      "Brings the request back, unanswered. Nothing moves to Abandoned.",
    ],
  ])("impact of %j with %i", (p, count, text) => {
    expect(impactText(p, count)).toBe(text);
  });

  it.each([
    [
      { has_changes: true, lines_added: 24, lines_removed: 1, files_changed: 3 },
      "+24 −1 · 3 files",
    ],
    [{ has_changes: true, lines_added: 2, lines_removed: 0, files_changed: 1 }, "+2 −0 · 1 file"],
    [{ has_changes: false }, "no file changes"],
  ])("changes %j", (fields, text) => {
    expect(changeText(point("p", 1, fields))).toBe(text);
  });

  it.each([
    ["2025-03-10T09:00:00", "Today"],
    ["2025-03-09T23:59:00", "Yesterday"],
    ["2025-03-08T00:01:00", "This week"],
    ["2025-03-04T12:00:00", "This week"],
    ["2025-03-03T12:00:00", new Date("2025-03-03T12:00:00").toLocaleDateString()],
  ])("heads %s as %s", (created, heading) => {
    expect(dayHeading(created, new Date("2025-03-10T10:00:00"))).toBe(heading);
  });

  it.each([
    [{ phase: "downloading", received: 25, total: 100 }, "Downloading Git… 25%"],
    [{ phase: "unpacking", received: 0, total: 0 }, "Unpacking Git…"],
  ])("restore progress %j", (progress, text) => {
    expect(restoreText(progress)).toBe(text);
  });
});
