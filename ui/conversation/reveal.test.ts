import { describe, expect, it } from "vitest";
import { IDLE_TICK_LIMIT, nextRevealed, revealStep, shownText } from "./reveal";

describe("reveal schedule", () => {
  it.each([
    [1000, 16],
    [201, 16],
    [200, 10],
    [81, 10],
    [80, 6],
    [31, 6],
    [30, 4],
    [1, 4],
  ])("with %i characters hidden a tick reveals %i", (remaining, step) => {
    expect(revealStep(remaining)).toBe(step);
  });

  it.each([
    [1000, 78, { 16: 50, 10: 12, 6: 9, 4: 7 }],
    [4, 1, { 4: 1 }],
    [30, 8, { 4: 8 }],
  ])("%i characters arriving at once take %i ticks", (length, ticks, steps) => {
    let revealed = 0;
    const seen: Record<number, number> = {};
    let count = 0;
    while (revealed < length) {
      const step = revealStep(length - revealed);
      seen[step] = (seen[step] ?? 0) + 1;
      revealed = nextRevealed(revealed, length);
      count += 1;
    }
    expect(count).toBe(ticks);
    expect(seen).toEqual(steps);
    expect(revealed).toBe(length);
  });
});

describe("shownText", () => {
  it.each([
    ["finished text is shown as revealed", "Hello wor", 9, false, 0, "Hello wor"],
    ["a streaming prefix is cut back to white space", "Hello world", 9, true, 0, "Hello "],
    [
      "after the idle limit the whole prefix shows",
      "Hello wor",
      9,
      true,
      IDLE_TICK_LIMIT,
      "Hello wor",
    ],
    ["a streaming colon-led last line is withheld", "Intro\n:::collaps", 16, true, 20, "Intro\n"],
    [
      "a complete marker line is kept",
      "Intro\n:::collapsed A\nx ",
      23,
      true,
      0,
      "Intro\n:::collapsed A\nx ",
    ],
    ["a colon line shows once streaming ends", "Intro\n:::", 9, false, 0, "Intro\n:::"],
    ["a single unfinished word shows nothing", "Hel", 3, true, 0, ""],
  ])("%s", (_name, full, revealed, streaming, idle, expected) => {
    expect(shownText(full, revealed, streaming, idle)).toBe(expected);
  });
});
