import { describe, expect, it } from "vitest";
import { splitText, type TextPart } from "./sections";

const plain = (...paragraphs: string[]): TextPart => ({
  kind: "plain",
  title: "",
  expanded: false,
  unfinished: false,
  paragraphs,
});
const section = (
  title: string,
  expanded: boolean,
  paragraphs: string[],
  unfinished = false,
): TextPart => ({ kind: "section", title, expanded, unfinished, paragraphs });

describe("splitText", () => {
  it("splits plain text and sections with their titles", () => {
    const text = "Intro\n:::collapsed Logs\nline 1\n:::\nMiddle\n:::expanded\nopen body\n:::\nEnd";
    expect(splitText(text).parts).toEqual([
      plain("Intro"),
      section("Logs", false, ["line 1"]),
      plain("Middle"),
      section("Details", true, ["open body"]),
      plain("End"),
    ]);
  });

  it.each([
    ["```\n:::collapsed X\n:::\n```", [plain("```\n:::collapsed X\n:::\n```")]],
    [
      ":::collapsed Code\n```\n:::\n```\nstill inside\n:::",
      [section("Code", false, ["```\n:::\n```\nstill inside"])],
    ],
    ["~~~md\n:::expanded Y\n~~~\nafter", [plain("~~~md\n:::expanded Y\n~~~\nafter")]],
  ])("markers inside fenced code are text: %j", (text, parts) => {
    expect(splitText(text).parts).toEqual(parts);
  });

  it("marks a section still open at the end as unfinished", () => {
    expect(splitText("A\n:::collapsed Plan\nstep one").parts).toEqual([
      plain("A"),
      section("Plan", false, ["step one"], true),
    ]);
  });

  it("keeps a stray closing marker as text", () => {
    expect(splitText("a\n:::\nb").parts).toEqual([plain("a\n:::\nb")]);
  });

  it.each([
    ["one\n\ntwo", ["one", "two"]],
    ["one\n\n\n\ntwo\nthree", ["one", "two\nthree"]],
    ["```js\na\n\nb\n```\n\nafter", ["```js\na\n\nb\n```", "after"]],
    ["~~~\n\n```\n\n~~~\n\nx", ["~~~\n\n```\n\n~~~", "x"]],
    ["", []],
  ])("paragraphs of %j", (text, paragraphs) => {
    expect(splitText(text).parts).toEqual([plain(...paragraphs)]);
  });

  // A streamed text split at every length, each split resuming from the one before, must equal
  // the split of that text read from its start.
  it.each([
    "Intro line\n\nSecond **para**\nwith a break\n\n:::collapsed Logs\nlog one\n\nlog two\n:::\n\nAfter\n\n",
    "```ts\nconst a = 1;\n\nconst b = 2;\n```\n\n:::expanded Plan\n```\n:::\n```\n\nstep\n:::\n:::\n\ntail words here",
    "a\n\n\n\nb\n:::collapsed\n\n\nc\n\n:::\n\n~~~\n\n~~~\n\nend",
  ])("resumes a growing text exactly: %j", (full) => {
    let previous = splitText("");
    for (let length = 1; length <= full.length; length += 1) {
      const text = full.slice(0, length);
      const resumed = splitText(text, previous);
      expect(resumed.parts).toEqual(splitText(text).parts);
      previous = resumed;
    }
  });

  it("starts again when the text no longer begins as before", () => {
    const first = splitText("alpha\n\nbeta\n\ngamma");
    // It would resume after the second break.
    expect(first.resume?.offset).toBe("alpha\n\nbeta\n\n".length);
    expect(splitText("other\n\nbeta", first).parts).toEqual([plain("other", "beta")]);
  });
});
