import { act, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useConnectionStore } from "../engine/connectionStore";
import { resetEngineState } from "../engine/testSupport";
import { useVersionsStore } from "../workspace/versionsStore";
import { LoadingScreen } from "./LoadingScreen";
import { RewindOverlay } from "./RewindOverlay";

vi.mock("./window", () => ({
  appWindow: {
    isMaximized: () => Promise.resolve(false),
    minimize: vi.fn(),
    toggleMaximize: vi.fn(),
  },
}));

const advance = (ms: number) => act(() => vi.advanceTimersByTime(ms));
const progress = () => Number(screen.getByTestId("loading-screen").dataset.progress);

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.useRealTimers();
  resetEngineState();
});

describe("the loading screen", () => {
  it("finishes 71 ms after the link opens and calls back 392 ms after 100 %", () => {
    const done = vi.fn();
    render(<LoadingScreen onDone={done} />);
    advance(50);
    act(() => useConnectionStore.getState().setConnected(true));
    advance(60);
    expect(progress()).toBeLessThan(100);
    advance(20);
    expect(progress()).toBe(100);
    expect(screen.getByRole("status").textContent).toContain("Almost ready");
    advance(330);
    expect(done).not.toHaveBeenCalled();
    advance(100);
    expect(done).toHaveBeenCalledTimes(1);
  });

  it("holds at 95 % while the link stays shut, with the window buttons still there", () => {
    render(<LoadingScreen onDone={vi.fn()} />);
    advance(5000);
    expect(progress()).toBe(95);
    advance(200); // the old text has faded out
    expect(screen.getByRole("status").textContent).toBe("Almost ready");
    for (const name of ["Minimize", "Maximize", "Close"]) {
      expect(screen.getByRole("button", { name })).toBeTruthy();
    }
  });
});

describe("the rewind overlay", () => {
  it("shows at least 6 % until an error, then the error and a way back", () => {
    render(<RewindOverlay />);
    expect(screen.queryByTestId("rewind-overlay")).toBeNull();
    act(() => useVersionsStore.getState().startOverlay(""));
    expect(screen.getByRole("progressbar").getAttribute("aria-valuenow")).toBe("6");
    act(() => useVersionsStore.getState().setOverlayPct(3));
    act(() => useVersionsStore.getState().failOverlay("Disk full"));
    expect(screen.getByRole("progressbar").getAttribute("aria-valuenow")).toBe("3");
    expect(screen.getByRole("alert").textContent).toContain("Disk full");
    act(() => screen.getByRole("button", { name: "Back to NORB" }).click());
    expect(screen.queryByTestId("rewind-overlay")).toBeNull();
  });
});
