import { describe, expect, it } from "vitest";
import { findStatus, markQuery, pageUntilLoaded, stepIndex } from "./findJump";

interface Msg {
  id: string;
  createdAt: string;
}

/**
 * A chat of `total` messages on a fake Engine, the newest 50 held. The Engine answers a page
 * request at once unless its limit is above `refuseAbove` (never answered), or with `lateFirst`
 * the first one, answered only after the next.
 */
function fakeChat(total: number, options: { refuseAbove?: number; lateFirst?: boolean } = {}) {
  const history: Msg[] = Array.from({ length: total }, (_, i) => ({
    id: `m${i}`,
    createdAt: String(i),
  }));
  let held = history.slice(-50);
  const requests: number[] = [];
  const arrived: Array<{ messages: Msg[]; hasMore: boolean }> = [];
  let heldBack: { messages: Msg[]; hasMore: boolean } | null = null;
  const applied: number[] = [];
  const page = (beforeId: string, limit: number) => {
    const end = history.findIndex((m) => m.id === beforeId);
    const start = Math.max(0, end - limit);
    return { messages: history.slice(start, end), hasMore: start > 0 };
  };
  return {
    requests,
    applied,
    held: () => held,
    deps: {
      isLoaded: (id: string) => held.some((m) => m.id === id),
      hasMore: () => held[0]?.id !== "m0",
      oldest: () => held[0],
      requestPage: (cursor: Msg, limit: number) => {
        requests.push(limit);
        if (options.refuseAbove !== undefined && limit > options.refuseAbove) return true;
        if (options.lateFirst && requests.length === 1) {
          heldBack = page(cursor.id, limit);
          return true;
        }
        arrived.push(page(cursor.id, limit));
        if (heldBack) arrived.push(heldBack);
        heldBack = null;
        return true;
      },
      nextPage: () => Promise.resolve(arrived.shift() ?? null),
      applyPages: (pages: Array<{ messages: Msg[]; hasMore: boolean }>) => {
        applied.push(pages.length);
        held = [
          ...pages
            .slice()
            .reverse()
            .flatMap((p) => p.messages),
          ...held,
        ];
      },
    },
  };
}

describe("pageUntilLoaded", () => {
  it.each([
    { name: "already loaded", total: 20_050, hit: 20_010, found: true, requests: [] },
    {
      name: "20,000 messages back: ten large pages",
      total: 20_050,
      hit: 0,
      found: true,
      requests: Array(10).fill(2000),
    },
    {
      name: "never found: stops after 12 pages",
      total: 100_000,
      hit: 0,
      found: false,
      requests: Array(12).fill(2000),
    },
    { name: "the chat runs out first", total: 3000, hit: -1, found: false, requests: [2000, 2000] },
  ])("$name", async ({ total, hit, found, requests }) => {
    const chat = fakeChat(total);
    expect(await pageUntilLoaded(`m${hit}`, chat.deps)).toBe(found);
    expect(chat.requests).toEqual(requests);
    // One step into the list, and the list stays whole: the newest messages, in order.
    expect(chat.applied.length).toBe(requests.length > 0 ? 1 : 0);
    const held = chat.held();
    expect(held.map((m) => m.id)).toEqual(
      Array.from({ length: held.length }, (_, i) => `m${total - held.length + i}`),
    );
  });

  it("asks for ordinary pages from the start when told to", async () => {
    const chat = fakeChat(1000);
    expect(await pageUntilLoaded("m500", { ...chat.deps, firstPageSize: 200 })).toBe(true);
    expect(chat.requests).toEqual([200, 200, 200]);
    expect(chat.applied.length).toBe(1);
  });

  it("asks an Engine that does not answer a large page for ordinary pages", async () => {
    const chat = fakeChat(1000, { refuseAbove: 200 });
    expect(await pageUntilLoaded("m500", chat.deps)).toBe(true);
    expect(chat.requests).toEqual([2000, 200, 200, 200]);
    expect(chat.held()[0]?.id).toBe("m350");
  });

  it("drops a large page answered after the ordinary one was asked for", async () => {
    const chat = fakeChat(1000, { lateFirst: true });
    expect(await pageUntilLoaded("m500", chat.deps)).toBe(true);
    expect(chat.requests).toEqual([2000, 200, 200, 200]);
    expect(chat.held().map((m) => m.id)).toEqual(
      Array.from({ length: 650 }, (_, i) => `m${350 + i}`),
    );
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
