import { describe, expect, it } from "vitest";
import {
  boldRuns,
  bugReportText,
  chatFromServer,
  mergeById,
  mergePolled,
  messageFromServer,
  newChatLabel,
  unreadBadge,
} from "./supportModel";

describe("support text rules", () => {
  it.each([
    ["a".repeat(45), `${"a".repeat(40)}…`],
    ["b".repeat(40), "b".repeat(40)],
    ["", "Support Chat"],
  ])("labels a chat started with %j as %j", (text, label) => {
    expect(newChatLabel(text)).toBe(label);
  });

  it.each([
    [0, "0"],
    [9, "9"],
    [12, "9+"],
  ])("shows an unread count of %i as %s", (count, badge) => {
    expect(unreadBadge(count)).toBe(badge);
  });

  it.each([
    ["plain", [{ text: "plain", bold: false }]],
    [
      "**Title**\nbody",
      [
        { text: "Title", bold: true },
        { text: "\nbody", bold: false },
      ],
    ],
    [
      "a **b** c **d",
      [
        { text: "a ", bold: false },
        { text: "b", bold: true },
        { text: " c **d", bold: false },
      ],
    ],
    ["<b>x</b>", [{ text: "<b>x</b>", bold: false }]],
  ])("splits %j into bold runs", (text, runs) => {
    expect(boldRuns(text)).toEqual(runs);
  });

  it("wraps a bug title in bold and adds the description only when there is one", () => {
    expect(bugReportText("Crash ", "  ")).toBe("**Crash **");
    expect(bugReportText("Crash", " on save")).toBe("**Crash**\n on save");
  });
});

describe("platform records", () => {
  it("converts a chat with defaults for missing counts and rejects one without id", () => {
    expect(
      chatFromServer({ id: "c1", label: "L", type: "crash", status: "pending_close" }),
    ).toEqual({
      id: "c1",
      label: "L",
      type: "crash",
      status: "pending_close",
      unreadUser: 0,
      unreadSupport: 0,
      createdAt: 0,
    });
    expect(chatFromServer({ label: "no id" })).toBeNull();
  });

  it("converts a message: empty text left out, attachments with their addresses", () => {
    const message = messageFromServer(
      {
        id: "m1",
        sender: "user",
        text: "",
        created_at: "2026-03-04T05:06:07",
        attachments: [{ id: "a1", name: "shot.png", is_image: true }],
      },
      (id) => `u/${id}`,
    );
    expect(message).toEqual({
      id: "m1",
      type: "user",
      time: "05:06",
      attachments: [{ name: "shot.png", url: "u/a1", isImage: true }],
    });
  });

  it("merges by id, keeping order and reporting whether anything was added", () => {
    const m = (id: string) => ({ id, type: "user", time: "" });
    expect(mergeById([m("1"), m("2")], [m("2"), m("3"), m("3")])).toEqual({
      messages: [m("1"), m("2"), m("3")],
      added: true,
    });
    expect(mergeById([m("1")], [m("1")]).added).toBe(false);
  });
});

describe("mergePolled", () => {
  const m = (id: string) => ({ id, type: "user" as const, time: "10:00" });
  const ids = (r: { messages: Array<{ id: string }> }) => r.messages.map((x) => x.id);
  it.each([
    [
      "a missed reply goes before the user's newer message",
      ["a", "mine"],
      "a",
      ["s", "mine"],
      ["a", "s", "mine"],
      true,
    ],
    [
      "a stream message not listed yet stays last",
      ["a", "live"],
      "a",
      ["b"],
      ["a", "b", "live"],
      true,
    ],
    [
      "no cursor: the answer is the whole list",
      ["mine"],
      undefined,
      ["s", "mine"],
      ["s", "mine"],
      true,
    ],
    ["nothing new", ["a", "b"], "a", ["b"], ["a", "b"], false],
    ["a cursor no longer held appends", ["x"], "gone", ["y"], ["x", "y"], true],
  ])("%s", (_, held, after, answer, expected, added) => {
    const result = mergePolled(held.map(m), after, answer.map(m));
    expect(ids(result)).toEqual(expected);
    expect(result.added).toBe(added);
  });
});
