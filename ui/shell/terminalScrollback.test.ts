import { afterEach, describe, expect, it, vi } from "vitest";
import {
  SCROLLBACK_KEY,
  SCROLLBACK_MAX_DEFER_MS,
  SCROLLBACK_QUIET_MS,
  SCROLLBACK_TOTAL_CAP,
  dropScrollback,
  markScrollbackChanged,
  pruneScrollback,
  registerSerializer,
  resetScrollbackForTesting,
  saveScrollback,
  saveSettledScrollback,
  savedScrollback,
} from "./terminalScrollback";

const storedMap = () =>
  JSON.parse(localStorage.getItem(SCROLLBACK_KEY) ?? "{}") as Record<string, string>;

function store(map: Record<string, string>) {
  localStorage.setItem(SCROLLBACK_KEY, JSON.stringify(map));
  resetScrollbackForTesting();
}

afterEach(() => resetScrollbackForTesting());

describe("saved screen text", () => {
  it("forgets a killed pane's text at once", () => {
    store({ "pane-1": "one", "pane-2": "two" });
    dropScrollback(["pane-2"]);
    expect(storedMap()).toEqual({ "pane-1": "one" });
    expect(savedScrollback("pane-2")).toBeUndefined();
  });

  it("drops text of panes the stored layout does not know", () => {
    store({ "pane-1": "one", "pane-7": "stale" });
    pruneScrollback(new Set(["pane-1"]));
    expect(storedMap()).toEqual({ "pane-1": "one" });
  });

  it("serializes only panes whose text changed, and keeps a restored pane's text", () => {
    store({ "pane-1": "restored" });
    const quiet = vi.fn(() => "quiet");
    const busy = vi.fn(() => "busy");
    registerSerializer("pane-1", quiet);
    registerSerializer("pane-2", busy);
    markScrollbackChanged("pane-2");
    saveScrollback();
    saveScrollback();
    expect(quiet).not.toHaveBeenCalled();
    expect(busy).toHaveBeenCalledTimes(1);
    expect(storedMap()).toEqual({ "pane-1": "restored", "pane-2": "busy" });
  });

  it.each([
    ["fits whole", 100, 5000, "x".repeat(100)],
    [
      "falls back to fewer lines when the whole text would pass the cap",
      SCROLLBACK_TOTAL_CAP,
      1000,
      "short",
    ],
  ])("%s", (_, fullLength, expectedLines, expected) => {
    store({ other: "o".repeat(10) });
    const serialize = vi.fn((lines: number) => (lines === 5000 ? "x".repeat(fullLength) : "short"));
    registerSerializer("pane-1", serialize);
    markScrollbackChanged("pane-1");
    saveScrollback();
    expect(serialize).toHaveBeenLastCalledWith(expectedLines);
    expect(storedMap()["pane-1"]).toBe(expected);
  });

  it("keeps the older text when nothing fits, and survives a serializer that throws", () => {
    store({ "pane-1": "old", "pane-2": "kept" });
    registerSerializer("pane-1", () => "y".repeat(SCROLLBACK_TOTAL_CAP));
    registerSerializer("pane-2", () => {
      throw new Error("disposed");
    });
    markScrollbackChanged("pane-1");
    markScrollbackChanged("pane-2");
    saveScrollback();
    expect(storedMap()).toEqual({ "pane-1": "old", "pane-2": "kept" });
  });

  it.each([
    { what: "a pane whose output paused", outputs: [0], at: SCROLLBACK_QUIET_MS, saved: true },
    { what: "a pane still printing", outputs: [0, 900], at: SCROLLBACK_QUIET_MS, saved: false },
    {
      what: "a pane printing without pause for too long",
      outputs: Array.from({ length: 21 }, (_, i) => i * 500),
      at: SCROLLBACK_MAX_DEFER_MS,
      saved: true,
    },
  ])("the timed save takes $what: $saved", ({ outputs, at, saved }) => {
    store({});
    registerSerializer("pane-1", () => "text");
    outputs.forEach((t) => markScrollbackChanged("pane-1", t));
    saveSettledScrollback(at);
    expect(storedMap()).toEqual(saved ? { "pane-1": "text" } : {});
    // Leaving the page saves whatever is left, paused or not.
    saveScrollback();
    expect(storedMap()).toEqual({ "pane-1": "text" });
  });
});
