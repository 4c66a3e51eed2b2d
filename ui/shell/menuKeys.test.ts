import { describe, expect, it } from "vitest";
import { menuMoveFor, menuTarget, type MenuMove } from "./menuKeys";

describe("menu keys", () => {
  const on = true;
  const off = false;
  it.each<[string, boolean[], number, MenuMove, number | null]>([
    ["down from nothing takes the first item", [on, on, on], -1, "next", 0],
    ["up from nothing takes the last item", [on, on, on], -1, "previous", 2],
    ["down steps over a disabled item", [on, off, on], 0, "next", 2],
    ["down from the last wraps to the first", [on, on, on], 2, "next", 0],
    ["up from the first wraps to the last", [on, on, on], 0, "previous", 2],
    ["up wraps past disabled items at the end", [on, on, off], 0, "previous", 1],
    ["first skips leading disabled items", [off, on, on], 1, "first", 1],
    ["last skips trailing disabled items", [on, on, off], 0, "last", 1],
    ["a single enabled item stays put", [off, on, off], 1, "next", 1],
    ["nothing enabled: no target", [off, off], -1, "next", null],
    ["an empty menu: no target", [], -1, "first", null],
  ])("%s", (_, enabled, from, move, expected) => {
    expect(menuTarget(enabled, from, move)).toBe(expected);
  });

  it("maps only the navigation keys to moves", () => {
    expect(
      ["ArrowDown", "ArrowUp", "Home", "End", "ArrowRight", "Enter", "a"].map(menuMoveFor),
    ).toEqual(["next", "previous", "first", "last", null, null, null]);
  });
});
