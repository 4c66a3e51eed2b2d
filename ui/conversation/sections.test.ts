import { describe, expect, it } from "vitest";
import { splitSections } from "./sections";

describe("splitSections", () => {
  it("splits plain text and sections with their titles", () => {
    const text = "Intro\n:::collapsed Logs\nline 1\n:::\nMiddle\n:::expanded\nopen body\n:::\nEnd";
    expect(splitSections(text)).toEqual([
      { kind: "plain", text: "Intro" },
      { kind: "section", title: "Logs", expanded: false, text: "line 1", unfinished: false },
      { kind: "plain", text: "Middle" },
      { kind: "section", title: "Details", expanded: true, text: "open body", unfinished: false },
      { kind: "plain", text: "End" },
    ]);
  });

  it.each([
    ["```\n:::collapsed X\n:::\n```", [{ kind: "plain", text: "```\n:::collapsed X\n:::\n```" }]],
    [
      ":::collapsed Code\n```\n:::\n```\nstill inside\n:::",
      [
        {
          kind: "section",
          title: "Code",
          expanded: false,
          text: "```\n:::\n```\nstill inside",
          unfinished: false,
        },
      ],
    ],
    [
      "~~~md\n:::expanded Y\n~~~\nafter",
      [{ kind: "plain", text: "~~~md\n:::expanded Y\n~~~\nafter" }],
    ],
  ])("markers inside fenced code are text: %j", (text, parts) => {
    expect(splitSections(text)).toEqual(parts);
  });

  it("marks a section still open at the end as unfinished", () => {
    expect(splitSections("A\n:::collapsed Plan\nstep one")).toEqual([
      { kind: "plain", text: "A" },
      { kind: "section", title: "Plan", expanded: false, text: "step one", unfinished: true },
    ]);
  });

  it("keeps a stray closing marker as text", () => {
    expect(splitSections("a\n:::\nb")).toEqual([{ kind: "plain", text: "a\n:::\nb" }]);
  });
});
