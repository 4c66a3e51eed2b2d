import { describe, expect, it } from "vitest";
import { mergeItems, mergeText } from "./mergeBack";

describe("mergeText", () => {
  it.each([
    ["nothing typed since", "sent text", "", "sent text"],
    ["only spaces typed since", "sent text", "  ", "sent text"],
    ["nothing came back", "", "typed", "typed"],
    ["both kept, returned first", "first", "second", "first\nsecond"],
    ["trailing space of the returned text dropped", "first ", "second", "first\nsecond"],
    ["multi-line texts", "a\nb", "c\nd", "a\nb\nc\nd"],
    ["returned text already in the field", "same", "before same after", "before same after"],
  ])("%s", (_, returned, typed, expected) => {
    expect(mergeText(returned, typed)).toBe(expected);
  });
});

describe("mergeItems", () => {
  const key = (a: { path: string }) => a.path;
  it("keeps the returned items first and each item once", () => {
    const returned = [{ path: "a" }, { path: "b" }];
    const since = [{ path: "b" }, { path: "c" }];
    expect(mergeItems(returned, since, key).map(key)).toEqual(["a", "b", "c"]);
  });
  it("keeps what was added since when nothing came back", () => {
    expect(mergeItems([], [{ path: "c" }], key).map(key)).toEqual(["c"]);
  });
});
