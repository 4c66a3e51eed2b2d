import { afterEach, describe, expect, it, vi } from "vitest";
import {
  deliverHostEvent,
  HELD_EVENT_MS,
  invoke,
  listen,
  setHostTransportForTesting,
} from "./host";

afterEach(() => {
  setHostTransportForTesting(undefined);
  vi.useRealTimers();
});

describe("host bridge", () => {
  it("falls back to a browser stand-in outside the program", async () => {
    await expect(invoke("app_version")).resolves.toBe("0.2.26");
    await expect(invoke("window_minimize")).resolves.toBeNull();
    await expect(invoke("terminal_spawn")).rejects.toThrow("not available in a browser");
  });

  it("delivers events to every listener until it unlistens, with bytes as a Uint8Array", () => {
    const first = vi.fn();
    const second = vi.fn();
    const stopFirst = listen("terminal:data", first);
    listen("terminal:data", second);
    deliverHostEvent("terminal:data", { id: "t1" }, btoa("h\u00e9"));
    expect(first).toHaveBeenCalledWith({ id: "t1", data: new Uint8Array([0x68, 0xe9]) });
    stopFirst();
    deliverHostEvent("terminal:data", { id: "t1" });
    expect(first).toHaveBeenCalledTimes(1);
    expect(second).toHaveBeenCalledTimes(2);
  });

  it("keeps delivering when one listener throws", () => {
    const after = vi.fn();
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    listen("deep-link-url", () => {
      throw new Error("boom");
    });
    listen("deep-link-url", after);
    deliverHostEvent("deep-link-url", "norb://auth?code=1");
    expect(after).toHaveBeenCalledWith("norb://auth?code=1");
    expect(error).toHaveBeenCalled();
  });
  it("holds an event that finds no listener for the first listener that comes in time", async () => {
    vi.useFakeTimers();
    deliverHostEvent("window:moved", { x: 5, y: 6 });
    deliverHostEvent("window:resized", { width: 1, height: 1 });
    vi.advanceTimersByTime(HELD_EVENT_MS - 100);
    const moved = vi.fn();
    listen("window:moved", moved);
    expect(moved).not.toHaveBeenCalled();
    await Promise.resolve();
    expect(moved).toHaveBeenCalledWith({ x: 5, y: 6 });
    // Given once: a second listener does not get it again.
    const later = vi.fn();
    listen("window:moved", later);
    await Promise.resolve();
    expect(later).not.toHaveBeenCalled();
    // Too old by the time anyone listens: dropped.
    vi.advanceTimersByTime(200);
    const resized = vi.fn();
    listen("window:resized", resized);
    await Promise.resolve();
    expect(resized).not.toHaveBeenCalled();
  });
});
