import { describe, expect, it } from "vitest";
import { choosePlacement, readPlacement, type PlacementInput } from "./placement";
import type { Monitor } from "./window";

const monitor = (
  name: string,
  x: number,
  width: number,
  height: number,
  extra: Partial<Monitor> = {},
): Monitor => ({
  name,
  position: { x, y: 0 },
  size: { width, height },
  scaleFactor: 1,
  ...extra,
});

const left = monitor("left", 0, 1920, 1080, {
  workArea: { position: { x: 0, y: 0 }, size: { width: 1920, height: 1040 } },
});
// A 150 % monitor to the right: 2560 x 1440 physical is 1706.67 x 960 logical.
const right = monitor("right", 1920, 2560, 1440, { scaleFactor: 1.5 });
const small = monitor("small", 0, 1024, 700);
const versions = { width: 1240, height: 820 };

const cases: Array<[string, PlacementInput, { x: number; y: number } | null]> = [
  ["no monitors", { monitors: [], currentMonitor: "left", record: null, size: versions }, null],
  [
    "one monitor without a record",
    { monitors: [left], currentMonitor: "left", record: null, size: versions },
    null,
  ],
  [
    "two monitors: centred on the other one's work area",
    { monitors: [left, right], currentMonitor: "left", record: null, size: versions },
    { x: Math.round(1280 + (1706.667 - 1240) / 2), y: Math.round((960 - 820) / 2) },
  ],
  [
    "two monitors, current monitor unknown",
    { monitors: [left, right], currentMonitor: undefined, record: null, size: versions },
    null,
  ],
  [
    "a record on its monitor",
    {
      monitors: [left, right],
      currentMonitor: "left",
      record: { monitor: "left", rx: 100, ry: 50 },
      size: versions,
    },
    { x: 100, y: 50 },
  ],
  [
    "a record on a missing monitor falls back to the other monitor",
    {
      monitors: [left, right],
      currentMonitor: "right",
      record: { monitor: "gone", rx: 10, ry: 10 },
      size: versions,
    },
    { x: 340, y: 110 },
  ],
  [
    "a record partly off the work area is pulled inside",
    {
      monitors: [left],
      currentMonitor: "left",
      record: { monitor: "left", rx: 1500, ry: 900 },
      size: versions,
    },
    { x: 1920 - 1240, y: 1040 - 820 },
  ],
  [
    "a record above and left of the monitor",
    {
      monitors: [left],
      currentMonitor: "left",
      record: { monitor: "left", rx: -300, ry: -40 },
      size: versions,
    },
    { x: 0, y: 0 },
  ],
  [
    "a window larger than the work area goes to its top-left corner",
    {
      monitors: [left, small],
      currentMonitor: "left",
      record: null,
      size: versions,
    },
    { x: 0, y: 0 },
  ],
  [
    "a monitor without a name counts as the empty name",
    {
      monitors: [{ ...left, name: null }, right],
      currentMonitor: "",
      record: null,
      size: versions,
    },
    { x: 1513, y: 70 },
  ],
];

describe("choosePlacement", () => {
  it.each(cases)("%s", (_name, input, expected) => {
    expect(choosePlacement(input)).toEqual(expected);
  });
});

describe("readPlacement", () => {
  it.each([
    ["a complete record", { monitor: "a", rx: 1, ry: 2 }, { monitor: "a", rx: 1, ry: 2 }],
    ["a missing field", { monitor: "a", rx: 1 }, null],
    ["a wrong type", { monitor: "a", rx: "1", ry: 2 }, null],
    ["not an object", 5, null],
  ])("reads %s", (_name, stored, expected) => {
    localStorage.setItem("norb_winplace:versions", JSON.stringify(stored));
    expect(readPlacement("versions")).toEqual(expected);
  });
});
