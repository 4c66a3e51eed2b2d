import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setCurrentSocket } from "../../engine/socket";
import { recordingSocket, resetEngineState } from "../../engine/testSupport";
import { useTestLiveStore } from "../testLiveStore";
import { TestLiveWindow } from "./TestLiveWindow";

vi.mock("../../shell/window", () => ({
  appWindow: {
    isMaximized: () => Promise.resolve(false),
    minimize: vi.fn(),
    toggleMaximize: vi.fn(),
  },
}));

let sent: Array<{ type: string; data?: unknown }>;
const live = () => useTestLiveStore.getState();

beforeEach(() => {
  vi.useFakeTimers();
  sent = [];
  setCurrentSocket(recordingSocket(sent));
});
afterEach(() => {
  setCurrentSocket(null);
  vi.useRealTimers();
  resetEngineState();
});

function startSession() {
  act(() => {
    live().onSessionStarted({
      agents: [
        { id: "a", name: "TA-1" },
        { id: "b", name: "TA-2" },
      ],
      steps: [3],
    });
    live().onUpdate({ id: "a", name: "TA-1", status: "running", turn: 1 });
    live().onMessage({ from: "TA-1", text: "The list loads.", round: 1 });
    live().onCaption({ ta_id: "a", text: "Opening the list" });
  });
}

describe("the live test window", () => {
  it("says no session runs until one starts", () => {
    render(<TestLiveWindow onClose={vi.fn()} />);
    expect(screen.getByText("No testing session running.")).toBeTruthy();
    startSession();
    expect(screen.getAllByTestId("live-tile")).toHaveLength(2);
    expect(screen.getByText("waiting for TA-2's browser…")).toBeTruthy();
    expect(screen.getByTestId("live-caption").textContent).toBe("TA-1 Opening the list");
    expect(screen.getByText("Step 3")).toBeTruthy();
  });

  it("stops after confirmation and closes 3 s after the end", () => {
    const close = vi.fn();
    render(<TestLiveWindow onClose={close} />);
    startSession();
    fireEvent.click(screen.getByRole("button", { name: "Stop" }));
    fireEvent.click(screen.getByRole("button", { name: "Keep testing" }));
    expect(sent).toEqual([]);
    fireEvent.click(screen.getByRole("button", { name: "Stop" }));
    fireEvent.click(screen.getByRole("button", { name: "Stop testing" }));
    expect(sent).toEqual([{ type: "ta_stop" }]);
    act(() => live().onEnded({ reason: "stopped by the user" }));
    expect(screen.getByRole("status").textContent).toBe("Testing stopped.");
    act(() => vi.advanceTimersByTime(2999));
    expect(close).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(1));
    expect(close).toHaveBeenCalledTimes(1);
  });

  it("stores and sends the quality picked from a tile's menu", () => {
    render(<TestLiveWindow onClose={vi.fn()} />);
    startSession();
    fireEvent.contextMenu(screen.getAllByTestId("live-tile")[0] as Element, {
      clientX: 10,
      clientY: 10,
    });
    expect(screen.getByRole("menuitemradio", { checked: true }).textContent).toContain("Standard");
    fireEvent.click(screen.getByRole("menuitemradio", { name: /High/ }));
    expect(localStorage.getItem("norb_testlive_quality")).toBe("high");
    expect(sent).toEqual([{ type: "set_testlive_quality", data: { preset: "high" } }]);
  });

  it("gives the grid back when the maximised tile's agent goes away", () => {
    render(<TestLiveWindow onClose={vi.fn()} />);
    startSession();
    fireEvent.click(screen.getByRole("button", { name: "Enlarge TA-2's browser" }));
    expect(screen.getAllByTestId("live-tile").map((t) => t.dataset.agentId)).toEqual(["b"]);
    act(() => live().onSessionStarted({ agents: [{ id: "a", name: "TA-1" }], steps: [4] }));
    expect(screen.getAllByTestId("live-tile").map((t) => t.dataset.agentId)).toEqual(["a"]);
    fireEvent.click(screen.getByRole("button", { name: "Enlarge TA-1's browser" }));
    expect(screen.getByRole("button", { name: "Back to all browsers" })).toBeTruthy();
  });

  it("puts the pointer on the cropped picture, and hides it where the crop cut", () => {
    // A 1280 × 800 viewport in a 600 × 600 tile: the tile shows the picture's middle 800 px.
    vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockReturnValue(
      DOMRect.fromRect({ width: 600, height: 600 }),
    );
    render(<TestLiveWindow onClose={vi.fn()} />);
    startSession();
    act(() => {
      live().onFrame({ ta_id: "a", jpeg_b64: "/9j/4AAQ", w: 1280, h: 800 });
      live().onCursor({ ta_id: "a", x: 25, y: 25 });
      vi.advanceTimersByTime(50); // frames land with the next display frame
    });
    const pointer = () => screen.queryByTestId("tile-pointer");
    expect(pointer()?.style.transform).toBe("translate(10%, 25%)");
    act(() => live().onCursor({ ta_id: "a", x: 10, y: 25 }));
    expect(pointer()).toBeNull();
  });

  it("offers Resume while paused and shows failing agents", () => {
    render(<TestLiveWindow onClose={vi.fn()} />);
    startSession();
    act(() => {
      live().onPaused({ reason: "TA-2's   browser\nstopped responding" });
      live().onUpdate({ id: "b", name: "TA-2", status: "failed", fail_reason: "Timeout" });
    });
    expect(screen.getByText("Testing paused: TA-2's browser stopped responding")).toBeTruthy();
    expect(screen.getByText("TA-2 hit an error: Timeout")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Resume" }));
    expect(sent).toEqual([{ type: "ta_resume" }]);
  });
});
