import { beforeEach, describe, expect, it } from "vitest";
import {
  NOTES_SHOW_LIMIT,
  PENDING_NOTES_KEY,
  rememberPendingNotes,
  takePendingNotes,
} from "./pendingUpdateNotes";
import { hasImage, imageSource, parseReleaseNotes } from "./releaseNotes";

const plain = (text: string) => ({ text, bold: false });
const bold = (text: string) => ({ text, bold: true });

describe("release notes format", () => {
  it.each([
    ["**Highlights**", [{ kind: "heading", text: "Highlights" }]],
    ["## What's new  ", [{ kind: "heading", text: "What's new" }]],
    ["##### Too deep", [{ kind: "paragraph", runs: [plain("##### Too deep")] }]],
    ["**x**", [{ kind: "heading", text: "x" }]],
    [
      "Now **faster** and **smaller** too",
      [
        {
          kind: "paragraph",
          runs: [plain("Now "), bold("faster"), plain(" and "), bold("smaller"), plain(" too")],
        },
      ],
    ],
    ["**A** and **B**", [{ kind: "paragraph", runs: [bold("A"), plain(" and "), bold("B")] }]],
    ["5 ** 2 is power", [{ kind: "paragraph", runs: [plain("5 ** 2 is power")] }]],
    ["-no space", [{ kind: "paragraph", runs: [plain("-no space")] }]],
    ["<b>not html</b>", [{ kind: "paragraph", runs: [plain("<b>not html</b>")] }]],
  ])("%j", (notes, blocks) => {
    expect(parseReleaseNotes(notes)).toEqual(blocks);
  });

  it("groups consecutive items into one list, ended by an empty line or any other line", () => {
    const blocks = parseReleaseNotes(
      ["# Fixes", "- one", "* **two**", "", "- three", "After", "- four"].join("\n"),
    );
    expect(blocks).toEqual([
      { kind: "heading", text: "Fixes" },
      { kind: "list", items: [[plain("one")], [bold("two")]] },
      { kind: "list", items: [[plain("three")]] },
      { kind: "paragraph", runs: [plain("After")] },
      { kind: "list", items: [[plain("four")]] },
    ]);
  });

  it.each([
    ['![Dock](https://x.test/dock.png "LEFT")', "left"],
    ['![Dock](https://x.test/dock.png "right")', "right"],
    ['![Dock](https://x.test/dock.png "center")', "full"],
    ["![Dock](https://x.test/dock.png)", "full"],
  ])("image %s is placed %s", (line, placement) => {
    const blocks = parseReleaseNotes(`Intro\n${line}`);
    expect(blocks[1]).toEqual({
      kind: "image",
      alt: "Dock",
      src: "https://x.test/dock.png",
      placement,
    });
    expect(hasImage(blocks)).toBe(true);
  });

  it("loads images only from the web or the program's own files", () => {
    const base = "norb-app://localhost/index.html";
    expect(imageSource("https://x.test/a.png", base)).toBe("https://x.test/a.png");
    expect(imageSource("/notes/a.png", base)).toBe("norb-app://localhost/notes/a.png");
    expect(imageSource("javascript:alert(1)", base)).toBeNull();
    expect(imageSource("file:///etc/passwd", base)).toBeNull();
  });
});

describe("pending update notes", () => {
  beforeEach(() => localStorage.clear());

  it("greet the first and second start of the new version, not the third", () => {
    rememberPendingNotes("0.3.0", "- faster");
    const starts = [1, 2, 3].map(() => takePendingNotes("0.3.0"));
    expect(starts).toEqual([
      { version: "0.3.0", notes: "- faster" },
      { version: "0.3.0", notes: "- faster" },
      null,
    ]);
    expect(NOTES_SHOW_LIMIT).toBe(2);
    expect(localStorage.getItem(PENDING_NOTES_KEY)).toBeNull();
  });

  it.each([
    ["the old version still runs", "0.2.26"],
    ["the version cannot be read", null],
  ])("are dropped when %s", (_, running) => {
    rememberPendingNotes("0.3.0", "notes");
    expect(takePendingNotes(running)).toBeNull();
    expect(localStorage.getItem(PENDING_NOTES_KEY)).toBeNull();
  });

  it("ignore a value without a version or not readable", () => {
    localStorage.setItem(PENDING_NOTES_KEY, "{broken");
    expect(takePendingNotes("0.3.0")).toBeNull();
    localStorage.setItem(PENDING_NOTES_KEY, JSON.stringify({ notes: "x" }));
    expect(takePendingNotes("0.3.0")).toBeNull();
  });
});
