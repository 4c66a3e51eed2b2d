import { describe, expect, it } from "vitest";
import { STAGES, litDots, stageAt, startupProgress } from "./loadingTimeline";

const text = (p: number) => STAGES[stageAt(p)]?.text;

describe("start-up timeline", () => {
  it.each([
    // [ms since start, link opened at, progress]
    [0, null, 0],
    [200, null, 47.5],
    [400, null, 95],
    [5000, null, 95], // a link that never opens stops at 95 %
    [120, 50, 28.5],
    [121, 50, 100], // settles 71 ms after the link opens
    [2070, 2000, 95],
    [2071, 2000, 100],
  ])("at %i ms with the link open at %s shows %f %%", (elapsed, linkAt, progress) => {
    expect(startupProgress(elapsed, linkAt)).toBeCloseTo(progress);
  });

  it.each([
    [0, "Initializing", 0],
    [28.5, "Connecting agents", 1],
    [59, "Loading workspace", 2],
    [95, "Almost ready", 3],
    [100, "Almost ready", 4],
  ])("at %f %% says %s with %i dots lit", (p, stage, dots) => {
    expect(text(p)).toBe(stage);
    expect(litDots(p)).toBe(dots);
  });
});
