import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { deliverHostEvent, setHostTransportForTesting } from "./host";
import type { Monitor } from "./window";
import {
  PLACEMENT_SAVE_DELAY_MS,
  initialPlacement,
  openTestLiveWindow,
  openVersionsWindow,
  trackPlacement,
} from "./windowHelpers";

const monitors: Monitor[] = [
  { name: "A", position: { x: 0, y: 0 }, size: { width: 1920, height: 1080 }, scaleFactor: 1 },
  { name: "B", position: { x: 1920, y: 0 }, size: { width: 1920, height: 1080 }, scaleFactor: 1 },
];

let windows: string[];
let calls: Array<[string, Record<string, unknown>]>;

beforeEach(() => {
  windows = ["main"];
  calls = [];
  setHostTransportForTesting({
    isNative: true,
    windowLabel: "main",
    invoke: (command, args) => {
      calls.push([command, args]);
      switch (command) {
        case "window_list":
          return Promise.resolve([...windows]);
        case "window_create": {
          const label = args.label as string;
          if (windows.includes(label)) {
            return Promise.reject(new Error(`a window labelled ${label} already exists`));
          }
          windows.push(label);
          return Promise.resolve(null);
        }
        case "window_available_monitors":
          return Promise.resolve(monitors);
        case "window_current_monitor":
          return Promise.resolve(monitors[0]);
        case "window_outer_position":
          return Promise.resolve({ x: 2000, y: 40 });
        case "window_outer_size":
          return Promise.resolve({ width: 1240, height: 820 });
        default:
          return Promise.resolve(null);
      }
    },
  });
});

afterEach(() => {
  vi.useRealTimers();
  setHostTransportForTesting(undefined);
});

describe("secondary windows", () => {
  it("creates the versions window once, on the other monitor, then only focuses it", async () => {
    await openVersionsWindow();
    await openVersionsWindow();
    const creates = calls.filter(([command]) => command === "window_create");
    expect(creates).toEqual([
      [
        "window_create",
        {
          label: "versions",
          hash: "#versions",
          title: "Versions — NORB",
          width: 1240,
          height: 820,
          minWidth: 940,
          minHeight: 620,
          background: "#0F0F14",
          x: 1920 + 340,
          y: 130,
        },
      ],
    ]);
    expect(calls.slice(-2)).toEqual([
      ["window_unminimize", { label: "versions" }],
      ["window_focus", { label: "versions" }],
    ]);
  });

  it("a second request while the window is still opening waits for it and focuses it", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    await Promise.all([openVersionsWindow(), openVersionsWindow(), openTestLiveWindow()]);
    expect(error).not.toHaveBeenCalled();
    expect(windows).toEqual(["main", "versions", "testlive"]);
    const versionsCalls = calls
      .filter(([command, args]) => command !== "window_list" && args.label === "versions")
      .map(([command]) => command);
    expect(versionsCalls).toEqual(["window_create", "window_unminimize", "window_focus"]);
    error.mockRestore();
  });

  it("logs a failed creation", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    setHostTransportForTesting({
      isNative: true,
      windowLabel: "main",
      invoke: (command) =>
        command === "window_create" ? Promise.reject(new Error("nope")) : Promise.resolve([]),
    });
    await openVersionsWindow();
    expect(error).toHaveBeenCalledWith("[Versions] window open failed:", expect.any(Error));
    error.mockRestore();
  });

  it("saves the placement relative to the monitor holding the window's centre after moves settle", async () => {
    vi.useFakeTimers();
    const stop = trackPlacement("versions");
    deliverHostEvent("window:moved", { x: 1, y: 1 });
    vi.advanceTimersByTime(PLACEMENT_SAVE_DELAY_MS - 1);
    deliverHostEvent("window:resized", { width: 1, height: 1 });
    vi.advanceTimersByTime(PLACEMENT_SAVE_DELAY_MS - 1);
    expect(localStorage.getItem("norb_winplace:versions")).toBeNull();
    await vi.advanceTimersByTimeAsync(1);
    expect(JSON.parse(localStorage.getItem("norb_winplace:versions") ?? "null")).toEqual({
      monitor: "B",
      rx: 80,
      ry: 40,
    });
    stop();
  });
});

describe("initialPlacement", () => {
  const size = { width: 1240, height: 820 };

  it.each([
    ["a stored record on its monitor", { monitor: "B", rx: 100, ry: 50 }, { x: 2020, y: 50 }],
    [
      "a record with a wrong type counts as absent",
      { monitor: "B", rx: "100", ry: 50 },
      {
        x: 2260,
        y: 130,
      },
    ],
    ["no record: centred on the monitor the main window is not on", null, { x: 2260, y: 130 }],
  ])("%s", async (_name, record, expected) => {
    if (record) localStorage.setItem("norb_winplace:versions", JSON.stringify(record));
    expect(await initialPlacement("versions", size)).toEqual(expected);
  });

  it("gives no placement when the monitors cannot be read", async () => {
    setHostTransportForTesting({
      isNative: true,
      windowLabel: "main",
      invoke: () => Promise.reject(new Error("no display")),
    });
    expect(await initialPlacement("versions", size)).toBeNull();
  });
});
