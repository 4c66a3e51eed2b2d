import { describe, expect, it } from "vitest";
import {
  anchorPoint,
  clampToArea,
  finalPlace,
  isDrag,
  MAX_SPEED,
  nearestAnchor,
  release,
  releaseVelocity,
  SETTLE_SPEED,
  step,
  type Anchor,
  type Area,
  type Motion,
  type Sample,
} from "./inkThrow";

const area: Area = { width: 800, height: 600, buttonWidth: 36, buttonHeight: 36 };

function run(motion: Motion, frames = 2000): { frames: number; end: Motion; path: Motion[] } {
  const path: Motion[] = [motion];
  let m = motion;
  for (let i = 0; i < frames; i += 1) {
    if (m.phase === "rest") return { frames: i, end: m, path };
    m = step(m, area);
    path.push(m);
  }
  return { frames, end: m, path };
}

describe("ink button throw", () => {
  it.each([
    [3, 3, false],
    [4, 3, true],
    [0, -5, true],
    [0, 4.9, false],
  ])("a travel of (%d, %d) is a drag: %s", (dx, dy, drag) => {
    expect(isDrag(dx, dy)).toBe(drag);
  });

  it.each<[Anchor, { x: number; y: number }]>([
    [
      { side: "left", row: "top" },
      { x: 10, y: 10 },
    ],
    [
      { side: "right", row: "top" },
      { x: 754, y: 10 },
    ],
    [
      { side: "left", row: "middle" },
      { x: 10, y: 282 },
    ],
    [
      { side: "right", row: "bottom" },
      { x: 754, y: 554 },
    ],
  ])("rests 10 pixels from the edges at %j", (anchor, place) => {
    expect(anchorPoint(anchor, area)).toEqual(place);
  });

  it("keeps the button inside an area smaller than its resting places", () => {
    const tiny: Area = { width: 30, height: 20, buttonWidth: 36, buttonHeight: 36 };
    expect(anchorPoint({ side: "right", row: "bottom" }, tiny)).toEqual({ x: 0, y: 0 });
    expect(clampToArea({ x: -50, y: 900 }, area)).toEqual({ x: 0, y: 564 });
  });

  it.each<[string, { x: number; y: number }, Anchor]>([
    ["top left", { x: 100, y: 40 }, { side: "left", row: "top" }],
    ["just left of the middle", { x: 380, y: 300 }, { side: "left", row: "middle" }],
    ["just right of the middle", { x: 385, y: 300 }, { side: "right", row: "middle" }],
    ["low on the right", { x: 700, y: 500 }, { side: "right", row: "bottom" }],
    ["between top and middle, nearer the top", { x: 700, y: 140 }, { side: "right", row: "top" }],
    ["far outside", { x: -900, y: 5000 }, { side: "left", row: "bottom" }],
  ])("a landing %s picks %j", (_, landing, anchor) => {
    expect(nearestAnchor(landing, area)).toEqual(anchor);
  });

  it.each<[string, Sample[], number, { x: number; y: number }]>([
    ["nothing moved", [], 100, { x: 0, y: 0 }],
    ["a single position", [{ t: 0, x: 5, y: 5 }], 10, { x: 0, y: 0 }],
    [
      "10 px per 16 ms",
      [
        { t: 0, x: 0, y: 0 },
        { t: 16, x: 10, y: 0 },
        { t: 32, x: 20, y: 0 },
      ],
      40,
      { x: 10, y: 0 },
    ],
    [
      "8 ms moves measured over a frame's time",
      [
        { t: 0, x: 0, y: 0 },
        { t: 8, x: 0, y: -4 },
        { t: 16, x: 0, y: -8 },
        { t: 24, x: 0, y: -12 },
      ],
      24,
      { x: 0, y: -8 },
    ],
    [
      "a fast flick is capped",
      [
        { t: 0, x: 0, y: 0 },
        { t: 16, x: 300, y: 400 },
      ],
      16,
      { x: 18, y: 24 },
    ],
    [
      "a rest of more than 90 ms before release",
      [
        { t: 0, x: 0, y: 0 },
        { t: 16, x: 20, y: 0 },
      ],
      107,
      { x: 0, y: 0 },
    ],
    [
      "a rest of exactly 90 ms still throws",
      [
        { t: 0, x: 0, y: 0 },
        { t: 16, x: 20, y: 0 },
      ],
      106,
      { x: 20, y: 0 },
    ],
  ])("release speed: %s", (_, samples, releasedAt, velocity) => {
    const v = releaseVelocity(samples, releasedAt);
    expect(v.x).toBeCloseTo(velocity.x);
    expect(v.y).toBeCloseTo(velocity.y);
    expect(Math.hypot(v.x, v.y)).toBeLessThanOrEqual(MAX_SPEED + 1e-9);
  });

  it("coasts with falling speed, then eases onto its place and stays", () => {
    const { end, path } = run(release({ x: 700, y: 300 }, { x: -20, y: 0 }, area));
    expect(end).toEqual({ phase: "rest", x: 10, y: 282, anchor: { side: "left", row: "middle" } });
    const coast = path.filter((m) => m.phase === "coast");
    expect(coast.length).toBeGreaterThan(10);
    const speeds = coast.map((m) => (m.phase === "coast" ? Math.abs(m.vx) : 0));
    for (let i = 1; i < speeds.length; i += 1) expect(speeds[i]).toBeLessThan(speeds[i - 1]!);
    expect(speeds.at(-1)).toBeGreaterThanOrEqual(SETTLE_SPEED);
    // Easing covers a fixed share of the remaining way each frame: never past the place.
    const settle = path.filter((m) => m.phase === "settle");
    for (const m of settle) expect(m.x).toBeGreaterThanOrEqual(10);
    expect(step(end, area)).toBe(end);
  });

  it("lands by where the throw would carry it, not where it was let go", () => {
    // Let go right of the middle but thrown hard to the left and down.
    const thrown = finalPlace(release({ x: 500, y: 100 }, { x: -22, y: 20 }, area), area);
    expect(thrown.anchor).toEqual({ side: "left", row: "bottom" });
    // The same place without speed stays on the right.
    const placed = finalPlace(release({ x: 500, y: 100 }, { x: 0, y: 0 }, area), area);
    expect(placed.anchor).toEqual({ side: "right", row: "top" });
  });

  it("stops at the walls without leaving the area", () => {
    const { end, path } = run(release({ x: 600, y: 20 }, { x: 30, y: -30 }, area));
    for (const m of path) {
      expect(m.x).toBeGreaterThanOrEqual(0);
      expect(m.x).toBeLessThanOrEqual(764);
      expect(m.y).toBeGreaterThanOrEqual(0);
      expect(m.y).toBeLessThanOrEqual(564);
    }
    expect(end).toMatchObject({ phase: "rest", anchor: { side: "right", row: "top" } });
  });

  it("a slow release goes straight to easing", () => {
    const m = release({ x: 100, y: 580 }, { x: 1, y: 1 }, area);
    expect(m).toEqual({
      phase: "settle",
      x: 100,
      y: 564,
      anchor: { side: "left", row: "bottom" },
    });
  });
});
