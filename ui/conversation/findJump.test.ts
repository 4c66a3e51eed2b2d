import { describe, expect, it } from "vitest";
import { findStatus, markQuery, pageUntilLoaded, stepIndex } from "./findJump";

function fakeChat(loadedAfterPages: number | null, pagesAvailable: number) {
  let pages = 0;
  return {
    requested: () => pages,
    deps: {
      isLoaded: () => loadedAfterPages !== null && pages >= loadedAfterPages,
      hasMore: () => pages < pagesAvailable,
      loadOlder: () => {
        pages += 1;
        return true;
      },
      waitForChange: () => Promise.resolve(),
    },
  };
}

describe("pageUntilLoaded", () => {
  it.each([
    { name: "already loaded", loadedAfter: 0, available: 50, pages: 0, found: true },
    { name: "found on page 3", loadedAfter: 3, available: 50, pages: 3, found: true },
    {
      name: "never found: stops after 12 pages",
      loadedAfter: null,
      available: 50,
      pages: 12,
      found: false,
    },
    { name: "chat runs out first", loadedAfter: null, available: 4, pages: 4, found: false },
  ])("$name", async ({ loadedAfter, available, pages, found }) => {
    const chat = fakeChat(loadedAfter, available);
    expect(await pageUntilLoaded("m", chat.deps)).toBe(found);
    expect(chat.requested()).toBe(pages);
  });
});

describe("findStatus", () => {
  const base = {
    query: "cat",
    jumping: false,
    searching: false,
    results: [1, 2, 3],
    activeIndex: 1,
  };
  it.each([
    [{ jumping: true, searching: true }, "Loading…"],
    [{ searching: true }, "Searching…"],
    [{ query: "  ", results: [] }, ""],
    [{ results: [], activeIndex: -1 }, "No matches"],
    [{}, "2 of 3"],
  ])("%j → %j", (change, status) => {
    expect(findStatus({ ...base, ...change })).toBe(status);
  });
});

describe("stepIndex", () => {
  it.each([
    [2, 3, 1, 0],
    [0, 3, -1, 2],
    [-1, 3, 1, 0],
    [-1, 3, -1, 2],
    [0, 0, 1, -1],
  ] as const)("from %i of %i by %i → %i", (current, count, delta, next) => {
    expect(stepIndex(current, count, delta)).toBe(next);
  });
});

describe("markQuery", () => {
  it("marks every occurrence regardless of case", () => {
    expect(markQuery("Cat and cat", "CAT")).toEqual([
      { text: "Cat", hit: true },
      { text: " and ", hit: false },
      { text: "cat", hit: true },
    ]);
  });
});
