import { describe, expect, it } from "vitest";
import type { ShimmerStatusBlock } from "./messageModel";
import {
  editSummary,
  foldBashOutput,
  globSummary,
  grepSummary,
  hunksOf,
  isExpandable,
  splitToolLabel,
  startsExpanded,
} from "./toolCard";

const card = (fields: Partial<ShimmerStatusBlock>): ShimmerStatusBlock => ({
  type: "shimmer_status",
  toolCallId: "c1",
  text: "Ran ls",
  active: false,
  ...fields,
});

describe("splitToolLabel", () => {
  it.each([
    [
      "Reading src/app.ts",
      "read_file",
      true,
      { verb: "Reading", detail: "src/app.ts", anchor: "" },
    ],
    [
      "Read src/app.ts#L10-L20",
      "read_file",
      false,
      { verb: "Read", detail: "src/app.ts", anchor: "#L10-L20" },
    ],
    ["Read a.ts#L5+", "read_file", false, { verb: "Read", detail: "a.ts", anchor: "#L5+" }],
    ["Read a.ts#L7", "read_file", false, { verb: "Read", detail: "a.ts", anchor: "#L7" }],
    [
      "Searched for useStore in ui",
      "grep",
      false,
      { verb: "Searched for", detail: "useStore in ui", anchor: "" },
    ],
    ["Searching for x", "grep", true, { verb: "Searching", detail: "for x", anchor: "" }],
    [
      "Open the browser at /login",
      "browser_open",
      false,
      { verb: "Open the browser at /login", detail: "", anchor: "" },
    ],
    ["Thinking", "think", false, { verb: "Thinking", detail: "", anchor: "" }],
  ])("%s (%s)", (text, tool, active, parts) => {
    expect(splitToolLabel(text, tool, active)).toEqual(parts);
  });
});

describe("foldBashOutput", () => {
  const lines = (n: number) => Array.from({ length: n }, (_, i) => `line ${i + 1}`).join("\n");

  it.each([
    [50, false, 50, 0],
    [51, true, 35, 16],
    [200, true, 35, 165],
  ])("%i lines: folded %s, %i shown, %i hidden", (n, folded, shown, hidden) => {
    const fold = foldBashOutput(`${lines(n)}\n`);
    expect(fold.folded).toBe(folded);
    if (fold.folded) {
      expect(fold.head.length + fold.tail.length).toBe(shown);
      expect(fold.hidden).toBe(hidden);
      expect(fold.head[29]).toBe("line 30");
      expect(fold.tail[0]).toBe(`line ${n - 4}`);
    } else {
      expect(fold.lines).toHaveLength(shown);
    }
  });
});

describe("summaries", () => {
  it.each([
    [3, 1, "+3 -1 (Added 3 lines, Removed 1 line)"],
    [1, 0, "+1 (Added 1 line)"],
    [0, 4, "-4 (Removed 4 lines)"],
    [0, 0, ""],
  ])("edit +%i -%i", (added, removed, text) => {
    expect(editSummary(added, removed)).toBe(text);
  });

  it.each([
    [1, 1, "Found 1 match across 1 file"],
    [7, 2, "Found 7 matches across 2 files"],
  ])("grep %i/%i", (m, f, text) => expect(grepSummary(m, f)).toBe(text));

  it.each([
    [1, "Found 1 file"],
    [0, "Found 0 files"],
  ])("glob %i", (n, text) => expect(globSummary(n)).toBe(text));
});

describe("expansion", () => {
  it.each([
    ["active with output", card({ active: true, output: "x" }), false, false],
    ["settled without details", card({}), false, false],
    ["read metadata only", card({ toolMeta: { kind: "read", lineCount: 3 } }), false, false],
    ["read with output", card({ toolMeta: { kind: "read" }, output: "x" }), true, false],
    ["bash metadata", card({ toolMeta: { kind: "bash", stdout: "" } }), true, true],
    ["edit metadata", card({ toolMeta: { kind: "edit", hunks: [] } }), true, true],
    ["write metadata", card({ toolMeta: { kind: "write" } }), true, false],
    ["error output", card({ isError: true, output: "boom" }), true, true],
  ])("%s", (_name, block, expandable, expanded) => {
    expect(isExpandable(block)).toBe(expandable);
    expect(startsExpanded(block)).toBe(expanded);
  });
});

describe("hunksOf", () => {
  it("reads record hunks and unified line lists", () => {
    expect(
      hunksOf([
        {
          lines: [
            { type: "add", text: "a" },
            { type: "delete", text: "b" },
            { type: "context", text: "c" },
          ],
        },
        ["+x", "-y", " z"],
      ]),
    ).toEqual([
      [
        { type: "add", text: "a" },
        { type: "delete", text: "b" },
        { type: "context", text: "c" },
      ],
      [
        { type: "add", text: "x" },
        { type: "delete", text: "y" },
        { type: "context", text: "z" },
      ],
    ]);
  });
});
