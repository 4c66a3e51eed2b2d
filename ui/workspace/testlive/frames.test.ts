import { describe, expect, it } from "vitest";
import { frameBytes } from "./frames";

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
