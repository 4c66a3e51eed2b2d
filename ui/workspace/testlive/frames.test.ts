import { describe, expect, it } from "vitest";
import { frameBytes, pointOnCover } from "./frames";

describe("a frame's bytes", () => {
  it.each([
    ["no padding", [0xff, 0xd8, 0xff]],
    ["one pad", [0xff, 0xd8, 0xff, 0xe0, 0x00]],
    ["two pads", [0xff, 0xd8, 0xff, 0xfe]],
    ["every byte value", Array.from({ length: 256 }, (_, i) => i)],
  ])("decodes base64 with %s", (_name, bytes) => {
    const b64 = Buffer.from(bytes).toString("base64");
    expect([...frameBytes(b64)]).toEqual(bytes);
  });
});

describe("a pointer over a cropped frame", () => {
  // A 1280 × 800 viewport in a 600 × 600 tile shows its middle 800 × 800.
  const image = { w: 1280, h: 800 };
  const box = { w: 600, h: 600 };
  it.each([
    ["the centre stays the centre", { x: 50, y: 50 }, { x: 50, y: 50 }],
    ["the crop's left edge is the tile's", { x: 18.75, y: 0 }, { x: 0, y: 0 }],
    ["a point inside moves outwards", { x: 25, y: 25 }, { x: 10, y: 25 }],
    ["a point in the cut-off strip is hidden", { x: 10, y: 50 }, null],
    ["right of the crop too", { x: 90, y: 50 }, null],
  ])("%s", (_name, point, landed) => {
    const got = pointOnCover(point, image, box);
    if (landed === null) expect(got).toBeNull();
    else expect(got).toEqual({ x: expect.closeTo(landed.x, 6), y: expect.closeTo(landed.y, 6) });
  });

  it("without sizes to go by, keeps the point as it is", () => {
    expect(pointOnCover({ x: 10, y: 20 }, { w: 0, h: 0 }, box)).toEqual({ x: 10, y: 20 });
  });
});
