import { describe, expect, it } from "vitest";
import {
  absolutePath,
  decorView,
  findEditPosition,
  highlightLines,
  indentUnit,
  liveView,
  sizeText,
  type CodeView,
} from "./quarvelLogic";

const FILE = "a\n  <h1>Hi</h1>\n  <p>x</p>\nb\n  <h1>Hi</h1>\n  <p>y</p>\n";
const styles = (view: CodeView) => view.lines.map((l) => `${l.number ?? "-"}${l.style ?? ""}`);

describe("where a live edit lands", () => {
  it.each([
    ["a unique anchor line", "b", null, FILE.indexOf("b\n")],
    [
      "a repeated line told apart by the anchor",
      "  <h1>Hi</h1>",
      "  <h1>Hi</h1>\n  <p>y",
      FILE.lastIndexOf("  <h1>"),
    ],
    ["a repeated line and a short anchor", "  <h1>Hi</h1>", "<h1>", null],
    ["a repeated line, no anchor", "  <h1>Hi</h1>", null, null],
    ["a blank anchor line falls back to a long anchor", "  ", "<p>y</p>", FILE.indexOf("  <p>y")],
    ["nothing matches", "zzz", "nothing like this", null],
  ])("%s", (_name, line, anchor, at) => {
    expect(findEditPosition(FILE, line, anchor)).toBe(at);
  });

  it("shows the region as removed, the stream as added with a caret, the rest numbered on", () => {
    const view = liveView(
      { tool: "edit_file", anchorLine: "b", anchor: "b\n  <h1>Hi</h1>", content: "B\nC\n" },
      FILE,
    );
    expect(styles(view)).toEqual(["1", "2", "3", "4del", "5del", "-add", "-add", "6"]);
    expect(view.caret).toBe(true);
  });

  it("shows the file unchanged while an edit cannot be placed, and a new file as it streams", () => {
    const unplaced = liveView(
      { tool: "edit_file", anchorLine: "  <h1>Hi</h1>", anchor: "<h1>", content: "z" },
      FILE,
    );
    expect(styles(unplaced)).toEqual(["1", "2", "3", "4", "5", "6"]);
    const fresh = liveView(
      { tool: "create_file", anchorLine: null, anchor: null, content: "x\ny" },
      null,
    );
    expect(styles(fresh)).toEqual(["1", "2"]);
  });
});

describe("decor over the opened file", () => {
  it("marks a finished edit: removed text unnumbered, added lines numbered", () => {
    const view = decorView(FILE, { kind: "diff", removed: "old\n", added: "b\n" });
    expect(styles(view)).toEqual(["1", "2", "3", "-del", "4add", "5", "6"]);
  });

  it.each([
    [{ offset: 1, limit: 2 }, ["1", "2read", "3read", "4", "5", "6"]],
    [{ offset: 99, limit: 5 }, ["1", "2", "3", "4", "5", "6read"]],
    [{ offset: 4, limit: null }, ["1", "2", "3", "4", "5read", "6read"]],
    [{ offset: null, limit: null }, ["1", "2", "3", "4", "5", "6"]],
  ])("a read of %j", (range, expected) => {
    expect(styles(decorView(FILE, { kind: "read", ...range }))).toEqual(expected);
  });
});

describe("code text", () => {
  it("closes every highlight span on its own line", () => {
    const lines = highlightLines("/* one\ntwo */\nx", "a.js");
    expect(lines).toHaveLength(3);
    for (const line of lines) {
      expect(line.split("<span").length).toBe(line.split("</span>").length);
    }
    expect(lines[1]).toContain("two");
  });

  it("escapes text of unknown or very long files", () => {
    expect(highlightLines("<b>&", "notes.unknownext")).toEqual(["&lt;b&gt;&amp;"]);
    expect(highlightLines(`${"x".repeat(300_001)}`, "a.js")[0]).not.toContain("<span");
  });

  it.each([
    [["a", "  b", "    c"], 2],
    [["a", "\tb"], 4],
    [["a", " b"], 4],
    [["a"], 4],
    [["a", "            b"], 8],
  ])("indent unit of %j is %i", (lines, unit) => {
    expect(indentUnit(lines)).toBe(unit);
  });

  it.each([
    ["C:\\Projects\\App\\", "design/a.html", "C:\\Projects\\App\\design\\a.html"],
    ["/tmp/p/App", "design/a.html", "/tmp/p/App/design/a.html"],
    ["/tmp/p/App", "../secret", null],
    ["/tmp/p/App", "a/../../x", null],
    ["/tmp/p/App", "/etc/passwd", null],
    ["/tmp/p/App", "C:/x", null],
  ])("%s + %s -> %s", (folder, rel, abs) => {
    expect(absolutePath(folder, rel)).toBe(abs);
  });

  it.each([
    [512, "512 B"],
    [2048, "2.0 KB"],
    [3 * 1024 * 1024, "3.0 MB"],
  ])("%i bytes read %s", (bytes, text) => {
    expect(sizeText(bytes)).toBe(text);
  });
});
