import { describe, expect, it } from "vitest";
import {
  filesThatFit,
  placeholderFor,
  sentHistory,
  shouldRestore,
  stashEnter,
  suggestionRest,
} from "./composerLogic";
import type { Message } from "./messageModel";

describe("suggestionRest", () => {
  it.each([
    ["", "Yes please", "Yes please"],
    ["yes P", "Yes please", "lease"],
    ["YES PLEASE", "Yes please", ""],
    ["yes pl x", "Yes please", null],
    ["Yes please!", "Yes please", null],
    ["No", "Yes please", null],
  ])("typed %j against %j offers %j", (typed, suggestion, rest) => {
    expect(suggestionRest(typed, suggestion)).toBe(rest);
  });
});

describe("shouldRestore", () => {
  it.each([
    { firstToken: null, now: 5000, restore: true },
    { firstToken: 1000, now: 1709, restore: true },
    { firstToken: 1000, now: 1710, restore: false },
    { firstToken: 1000, now: 3000, restore: false },
  ])("first token $firstToken, now $now → $restore", ({ firstToken, now, restore }) => {
    expect(shouldRestore(firstToken, now)).toBe(restore);
  });
});

describe("placeholderFor", () => {
  it.each([
    [true, true, "Waiting for response..."],
    [false, true, "Message Main Agent..."],
    [false, false, "Type a message..."],
  ])("disabled %s, developer running %s", (disabled, dev, text) => {
    expect(placeholderFor(disabled, dev)).toBe(text);
  });
});

describe("stashEnter", () => {
  const filled = { text: "parked", attachments: ["a"] };
  const typed = { text: "typing", attachments: [] as string[] };
  const empty = { text: "", attachments: [] as string[] };
  it.each([
    {
      name: "swaps a filled slot with typed text",
      slot: filled,
      input: typed,
      out: { slot: typed, input: filled },
    },
    {
      name: "takes a filled slot into an empty input",
      slot: filled,
      input: empty,
      out: { slot: null, input: filled },
    },
    {
      name: "parks typed text in an empty slot",
      slot: null,
      input: typed,
      out: { slot: typed, input: empty },
    },
    { name: "does nothing with both empty", slot: null, input: empty, out: null },
    {
      name: "treats blank text as empty",
      slot: null,
      input: { text: "  ", attachments: [] },
      out: null,
    },
  ])("$name", ({ slot, input, out }) => {
    expect(stashEnter(slot, input)).toEqual(out);
  });
});

describe("filesThatFit", () => {
  it.each([
    [10, 3, 5],
    [2, 0, 2],
    [4, 8, 0],
    [3, 9, 0],
  ])("%i files with %i attached → %i", (count, attached, fit) => {
    expect(
      filesThatFit(
        Array.from({ length: count }, (_, i) => i),
        attached,
      ),
    ).toHaveLength(fit);
  });
});

describe("sentHistory", () => {
  it("lists user texts newest first and skips messages without text", () => {
    const message = (id: string, role: Message["role"], content: string | null): Message => ({
      id,
      role,
      createdAt: "2026-01-01T00:00:00Z",
      blocks:
        content === null
          ? [{ type: "image", filename: "a.png", path: "/a.png", media_type: "image/png" }]
          : [{ type: "text", content }],
    });
    const history = sentHistory([
      message("1", "user", "first"),
      message("2", "assistant", "reply"),
      message("3", "user", null),
      message("4", "user", "  "),
      message("5", "user", "second"),
    ]);
    expect(history).toEqual(["second", "first"]);
  });
});
