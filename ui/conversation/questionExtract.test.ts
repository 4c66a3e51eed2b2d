import { describe, expect, it } from "vitest";
import { extractQuestions, normalizeQuestion } from "./questionExtract";

describe("extractQuestions", () => {
  it.each([
    {
      name: "one complete question and the start of a second give one",
      text: '{"questions": [{"type": "text", "question": " Name? "}, {"type": "single", "quest',
      expected: [{ type: "text", question: "Name?" }],
    },
    {
      name: "braces and brackets inside strings do not end an object",
      text: '{"questions":[{"id":"q1","type":"multi","question":"Pick {a} ]","options":["x","y"]}]',
      expected: [{ id: "q1", type: "multi", question: "Pick {a} ]", options: ["x", "y"] }],
    },
    {
      name: "escaped quotes stay inside the string",
      text: '{"questions":[{"type":"text","question":"Say \\"hi\\" {"}]',
      expected: [{ type: "text", question: 'Say "hi" {' }],
    },
    { name: "no questions key gives none", text: '{"other": [{"question": "x"}]}', expected: [] },
    { name: "no list yet gives none", text: '{"questions": ', expected: [] },
    {
      name: "the list end stops the scan",
      text: '{"questions":[{"type":"text","question":"a"}], "more":[{"type":"text","question":"b"}]}',
      expected: [{ type: "text", question: "a" }],
    },
  ])("$name", ({ text, expected }) => {
    expect(extractQuestions(text)).toEqual(expected);
  });
});

describe("normalizeQuestion", () => {
  it.each([
    { input: { type: "single", question: "Q", options: ["only"] }, expected: null },
    {
      input: { type: "slider", question: "Q", options: ["a", "b"] },
      expected: { type: "single", question: "Q", options: ["a", "b"] },
    },
    { input: { type: "text", question: "   " }, expected: null },
    {
      input: { type: "color", question: "Colour?" },
      expected: { type: "color", question: "Colour?" },
    },
    { input: "not an object", expected: null },
  ])("$input.type → $expected", ({ input, expected }) => {
    expect(normalizeQuestion(input)).toEqual(expected);
  });
});
