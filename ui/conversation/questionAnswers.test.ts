import { describe, expect, it } from "vitest";
import type { Question } from "./messageModel";
import { answerSummary, collectAnswers } from "./questionAnswers";

const pick: Question = {
  id: "q1",
  type: "multi",
  question: "Which colours?",
  options: ["Red", "Blue"],
};

describe("answerSummary", () => {
  it.each([
    [{ selected: ["Red", "Blue"], text: "", note: "" }, "Which colours?: Red, Blue"],
    [{ selected: ["Red"], text: "teal", note: "soft" }, 'Which colours?: Red · "teal" + note'],
    [{ selected: [], text: "", note: "any" }, "Which colours?: (skipped) + note"],
    [undefined, "Which colours?: (skipped)"],
  ])("%j → %s", (answer, summary) => {
    expect(answerSummary(pick, answer)).toBe(summary);
  });

  it("cuts a long question at 50 characters", () => {
    const long: Question = { type: "text", question: "x".repeat(60) };
    expect(answerSummary(long, undefined)).toBe(`${"x".repeat(50)}…: (skipped)`);
  });
});

describe("collectAnswers", () => {
  it("keeps only filled drafts, keyed by id or position", () => {
    const questions: Question[] = [pick, { type: "text", question: "Name?" }];
    expect(
      collectAnswers(
        questions,
        new Map([
          ["q1", { selected: [], text: "", note: "" }],
          ["sq-1", { selected: [], text: "Norb", note: "" }],
        ]),
      ),
    ).toEqual({ "sq-1": { selected: [], text: "Norb", note: "" } });
  });
});
