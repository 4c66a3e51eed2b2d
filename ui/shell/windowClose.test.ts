import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DRAFTS_KEY, emptyDrafts, useDraftStore } from "../conversation/draftStore";
import { useClosingStore } from "./closingStore";
import { deliverHostEvent, setHostTransportForTesting } from "./host";
import { closeWhenClosingStarts, interceptClose, requestClose } from "./windowClose";

/** Each host command with what the drafts key held when it was called. */
let calls: Array<{ command: string; storedDrafts: string | null }>;
let stops: Array<() => void>;

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  useDraftStore.setState({ drafts: emptyDrafts() });
  useClosingStore.setState({ closing: false });
  calls = [];
  setHostTransportForTesting({
    isNative: true,
    windowLabel: "main",
    invoke: (command) => {
      calls.push({ command, storedDrafts: localStorage.getItem(DRAFTS_KEY) });
      return Promise.resolve(null);
    },
  });
  stops = [interceptClose(), closeWhenClosingStarts()];
});

afterEach(() => {
  for (const stop of stops) stop();
  setHostTransportForTesting(undefined);
  vi.useRealTimers();
});

const destroyCalls = () => calls.filter((c) => c.command === "window_destroy");

describe("closing the main window", () => {
  it.each([
    ["the window's own close request", () => deliverHostEvent("window:close-requested", null)],
    ["the title bar's Close", requestClose],
  ])("%s writes drafts still waiting for their quiet period, then destroys", (_name, close) => {
    useDraftStore.getState().setChatText("p1", "typed just now");
    close();
    expect(useClosingStore.getState().closing).toBe(true);
    const [destroy, ...more] = destroyCalls();
    expect(more).toEqual([]);
    expect(JSON.parse(destroy?.storedDrafts ?? "null")).toMatchObject({
      chatText: { p1: "typed just now" },
    });
  });

  it("a close request while closing closes at once, again with the drafts written", () => {
    useClosingStore.setState({ closing: true });
    calls = [];
    useDraftStore.getState().setChatText("p1", "late edit");
    deliverHostEvent("window:close-requested", null);
    expect(JSON.parse(destroyCalls()[0]?.storedDrafts ?? "null")).toMatchObject({
      chatText: { p1: "late edit" },
    });
  });
});
