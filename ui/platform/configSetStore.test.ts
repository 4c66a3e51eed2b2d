import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createConfigSetStore, SAVED_FLASH_MS, WRITING_TIMEOUT_MS } from "./configSetStore";
import { useUsageStore } from "./usageStore";

describe("config set store", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("clears the writing agent after the timeout, unless the agent writes again", () => {
    const store = createConfigSetStore();
    store.getState().setWriting("dev");
    vi.advanceTimersByTime(WRITING_TIMEOUT_MS - 100);
    store.getState().setWriting("dev");
    vi.advanceTimersByTime(WRITING_TIMEOUT_MS - 100);
    expect(store.getState().writingAgent).toBe("dev");
    vi.advanceTimersByTime(100);
    expect(store.getState().writingAgent).toBeNull();
  });

  it("flashes a save, and a later failure or success moves the key between the marks", () => {
    const store = createConfigSetStore();
    store.getState().markUnsaved("k");
    expect([...store.getState().unsaved]).toEqual(["k"]);
    store.getState().flashSaved("k");
    expect(store.getState().unsaved.size).toBe(0);
    expect(store.getState().recentlySaved.has("k")).toBe(true);
    vi.advanceTimersByTime(SAVED_FLASH_MS);
    expect(store.getState().recentlySaved.size).toBe(0);
  });

  it("reset stops every timer and forgets the marks", () => {
    const store = createConfigSetStore();
    store.getState().setState({ a: 1 }, { a: { type: "number" } });
    store.getState().setWriting("main");
    store.getState().flashSaved("a");
    store.getState().markUnsaved("b");
    store.getState().reset();
    vi.advanceTimersByTime(WRITING_TIMEOUT_MS);
    const state = store.getState();
    expect([
      state.loaded,
      state.writingAgent,
      state.recentlySaved.size,
      state.unsaved.size,
    ]).toEqual([false, null, 0, 0]);
  });
});

it("drops usage events repeated by id, keeping the first", () => {
  useUsageStore
    .getState()
    .setEvents([{ id: "a", model: "x" }, { id: "b" }, { id: "a", model: "y" }]);
  useUsageStore.getState().appendEvent({ id: "b" });
  expect(useUsageStore.getState().events).toEqual([{ id: "a", model: "x" }, { id: "b" }]);
});
