import { describe, expect, it } from "vitest";
import { DRAW_STEP, hitWindow } from "./drawnRows";

describe("hitWindow", () => {
  it.each([
    [
      "a hit just above the drawn rows extends them up",
      100,
      110,
      200,
      300,
      { from: 100 - DRAW_STEP, to: 200 },
    ],
    [
      "a hit just below extends them down",
      205,
      110,
      200,
      300,
      { from: 110, to: 205 + DRAW_STEP + 1 },
    ],
    [
      "a hit far above gets the rows around it",
      5000,
      19_990,
      20_050,
      20_050,
      { from: 5000 - DRAW_STEP, to: 5000 + DRAW_STEP + 1 },
    ],
    [
      "the window stops at the first held row",
      3,
      19_990,
      20_000,
      20_000,
      { from: 0, to: 3 + DRAW_STEP + 1 },
    ],
    ["and at the last", 99, 0, 50, 100, { from: 99 - DRAW_STEP, to: 100 }],
  ])("%s", (_name, hit, from, to, count, expected) => {
    expect(hitWindow(hit, from, to, count)).toEqual(expected);
  });
});
