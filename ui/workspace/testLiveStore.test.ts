import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { resetEngineState } from "../engine/testSupport";
import { useTestLiveStore } from "./testLiveStore";
import { frameMime } from "./testlive/frames";

const store = () => useTestLiveStore.getState();
const JPEG = "/9j/4AAQSkZJRgABAQ==";
const PNG = "iVBORw0KGgoAAAANSUhEUg==";

beforeEach(() => {
  vi.useFakeTimers();
  store().onSessionStarted({ agents: [{ id: "a", name: "TA-1" }], steps: [1, 2] });
});

afterEach(() => {
  vi.useRealTimers();
  resetEngineState();
});

describe("frames", () => {
  it.each([
    [JPEG, "image/jpeg"],
    [PNG, "image/png"],
    ["R0lGODlhAQABAAAAACw=", null], // a GIF
    ["/9j/4AAQ<script>", null],
    ["/9j/4AA", null], // not a whole base64 text
    ["", null],
    [42, null],
  ])("takes %j as %s", (b64, mime) => {
    expect(frameMime(b64)).toBe(mime);
  });

  it("keeps only the newest frame per agent until the next display frame", () => {
    const updates: unknown[] = [];
    const stop = useTestLiveStore.subscribe((s) => updates.push(s.frames));
    for (let i = 0; i < 5; i += 1) {
      store().onFrame({ ta_id: "a", jpeg_b64: JPEG, w: 100 + i, h: 50 });
      store().onFrame({ ta_id: "b", jpeg_b64: PNG, w: 10, h: 10 + i });
    }
    store().onFrame({ ta_id: "a", jpeg_b64: "not an image", w: 1, h: 1 });
    expect(store().frames).toEqual({});
    vi.advanceTimersToNextFrame();
    stop();
    expect(updates).toHaveLength(1);
    expect(store().frames).toEqual({
      a: { b64: JPEG, w: 104, h: 50, mime: "image/jpeg" },
      b: { b64: PNG, w: 10, h: 14, mime: "image/png" },
    });
  });

  it("drops frames still waiting when a new session starts", () => {
    store().onFrame({ ta_id: "a", jpeg_b64: JPEG, w: 1, h: 1 });
    store().onSessionStarted({ agents: [], steps: [] });
    vi.advanceTimersToNextFrame();
    expect(store().frames).toEqual({});
  });
});

describe("view state and reconnects", () => {
  const view = (active: boolean, name: string) =>
    store().onViewState({ active, agents: [{ id: "a", name, status: "running" }] });

  it.each([
    { name: "the same activity is ignored", lost: false, active: true, expected: "TA-1" },
    {
      name: "a change of activity replaces the view",
      lost: false,
      active: false,
      expected: "TA-x",
    },
    {
      name: "after a lost link the same activity replaces it",
      lost: true,
      active: true,
      expected: "TA-x",
    },
  ])("$name", ({ lost, active, expected }) => {
    if (lost) store().linkLost();
    view(active, "TA-x");
    expect(store().agents[0]?.name).toBe(expected);
    expect(store().seeded).toBe(true);
  });
});
