import { describe, expect, it } from "vitest";
import { LiveOutputView, TAIL_LIMIT, type OutputStyle } from "./liveOutput";

const E = "\u001b";

/** The lines as drawn: each block starts a line of its own. */
function drawn(root: HTMLElement): string[] {
  return [...root.children]
    .map((block) => block.textContent ?? "")
    .join("\n")
    .split("\n")
    .map((line) => line.trimEnd());
}

/** Each drawn character with the colour it is drawn in. */
function colours(root: HTMLElement): string {
  return [...root.querySelectorAll("span:not([class])")]
    .map((span) => `${span.textContent}:${(span as HTMLElement).style.color}`)
    .join(" ");
}

type Update = [output: string, total?: number];

function show(updates: Update[], style: OutputStyle = "colour", keep = 1000) {
  const root = document.createElement("pre");
  const view = new LiveOutputView(root, style, keep);
  for (const [output, total] of updates) view.update(output, total);
  return root;
}

describe("live command output", () => {
  it.each<[string, Update[], string[]]>([
    ["appends whole lines as they come", [["a\n"], ["a\nb\nc\n"]], ["a", "b", "c"]],
    ["an unfinished line waits in the tail", [["ab"], ["abc\nd"]], ["abc", "d"]],
    ["empty lines keep their place", [["a\n\n"], ["a\n\nb\n"]], ["a", "", "b"]],
    [
      "a text that lost its start only adds what is new",
      [
        ["one\ntwo\n", 8],
        ["two\nthree\n", 14],
      ],
      ["one", "two", "three"],
    ],
    ["a replaced text is drawn afresh", [["one\n"], ["two\n"]], ["two"]],
    [
      "more new text than is kept draws the kept text afresh",
      [
        ["a\n", 2],
        ["y\nz\n", 40],
      ],
      ["y", "z"],
    ],
  ])("%s", (_name, updates, lines) => {
    expect(drawn(show(updates))).toEqual(lines);
  });

  it("keeps colours across chunks, also when an escape is cut in two", () => {
    const root = show([
      [`${E}[32mpass`],
      [`${E}[32mpassed${E}[0m ok ${E}[3`],
      [`${E}[32mpassed${E}[0m ok ${E}[31mno\n`],
    ]);
    expect(drawn(root)).toEqual(["passed ok no"]);
    expect(colours(root)).toBe("passed:rgb(152, 195, 121) no:rgb(224, 108, 117)");
  });

  it("draws only the end of more text than is kept, in the colours the rest left", () => {
    const root = show([[`${E}[31m${"skipped\n".repeat(20)}kept\nlast\n`]], "colour", 12);
    expect(drawn(root)).toEqual(["kept", "last"]);
    expect(colours(root)).toBe("kept\nlast:rgb(224, 108, 117)");
    const plain = show([["a\n"], [`a\n${"b".repeat(30)}\nc\n`]], "plain", 8);
    expect(drawn(plain)).toEqual(["c"]);
  });

  it("plain output drops the escapes and escapes the markup", () => {
    const root = show([[`${E}[1m<b>${E}[0m & done\n`]], "plain");
    expect(root.innerHTML).not.toContain("<b>");
    expect(drawn(root)).toEqual(["<b> & done"]);
  });

  it("drops the oldest blocks past the kept size, and long unbroken lines become blocks", () => {
    let output = "";
    const root = document.createElement("pre");
    const view = new LiveOutputView(root, "colour", 50);
    for (let i = 0; i < 200; i += 1) {
      output += `line ${i}\n`;
      view.update(output);
    }
    const lines = drawn(root);
    expect(lines.at(-1)).toBe("line 199");
    expect(root.children.length).toBeLessThanOrEqual(8);
    expect(lines.join("\n").length).toBeLessThanOrEqual(60);

    const long = "x".repeat(TAIL_LIMIT + 10);
    const wide = show([[long], [`${long}y`]], "colour", 3 * TAIL_LIMIT);
    expect(wide.children.length).toBe(2);
    expect(drawn(wide)).toEqual([long, "y"]);
  });
});
