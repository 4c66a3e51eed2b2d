import { describe, expect, it } from "vitest";
import { displayScale } from "./annotatorGeometry";

describe("displayScale", () => {
  // A 1400 × 900 window leaves a 1260 × 700 box for the image; a box side is never under 260 px.
  it.each([
    { name: "a large image shrinks to the box", win: [1400, 900], image: [2520, 1400], scale: 0.5 },
    { name: "a tall image shrinks to the box", win: [1400, 900], image: [1000, 2800], scale: 0.25 },
    { name: "an image that fits keeps its size", win: [1400, 900], image: [800, 600], scale: 1 },
    {
      name: "a longer side of 260 px keeps its size",
      win: [1400, 900],
      image: [260, 100],
      scale: 1,
    },
    { name: "a small image grows only to 260 px", win: [1400, 900], image: [100, 50], scale: 2.6 },
    {
      name: "a small portrait grows only to 260 px",
      win: [1400, 900],
      image: [130, 200],
      scale: 1.3,
    },
    { name: "an empty image is drawn as it is", win: [1400, 900], image: [0, 0], scale: 1 },
    { name: "a tiny window still shows 260 px", win: [300, 300], image: [1000, 500], scale: 0.26 },
    { name: "a tiny window keeps a small image", win: [300, 300], image: [200, 260], scale: 1 },
    { name: "a wide window limits by height", win: [3000, 700], image: [1000, 1000], scale: 0.5 },
  ])("$name", ({ win: [winW = 0, winH = 0], image: [width = 0, height = 0], scale }) => {
    expect(displayScale(width, height, winW, winH)).toBeCloseTo(scale, 6);
  });
});
