import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { POPOVER_EXIT_MS, UpdateIndicator } from "./UpdateIndicator";
import { useUpdateStore } from "./updateStore";

const initial = useUpdateStore.getState();
const MB = 1024 * 1024;

beforeEach(() => {
  vi.useFakeTimers();
  useUpdateStore.setState(initial, true);
});

afterEach(() => vi.useRealTimers());

const popover = () => document.querySelector<HTMLElement>(".update-popover");

describe("update popover", () => {
  it("shows the download's version, file, amounts and speed", () => {
    useUpdateStore.getState().applyStatus({
      status: "downloading",
      version: "0.3.0",
      file: "norb-0.3.0-setup.exe",
      size: 80 * MB,
      downloaded: 20.25 * MB,
      bytes_per_sec: 3.45 * MB,
    });
    useUpdateStore.getState().setPopoverOpen(true);
    render(<UpdateIndicator />);
    expect(popover()?.innerText ?? popover()?.textContent).toContain("Downloading update");
    expect(screen.getByText("v0.3.0")).toBeTruthy();
    expect(screen.getByText("norb-0.3.0-setup.exe")).toBeTruthy();
    expect(screen.getByText("20.3 MB").tagName).toBe("B");
    expect(popover()?.textContent).toContain("20.3 MB / 80.0 MB");
    expect(screen.getByText("3.5 MB/s")).toBeTruthy();
    expect(popover()?.querySelector<HTMLElement>(".update-popover__bar > span")?.style.width).toBe(
      "25.3125%",
    );
  });

  it("opens by itself when ready, closes on a press outside and leaves after its exit", () => {
    render(
      <>
        <UpdateIndicator />
        <main data-testid="elsewhere" />
      </>,
    );
    act(() => useUpdateStore.getState().applyStatus({ status: "ready", version: "0.3.0" }));
    expect(popover()?.textContent).toBe(
      "NORB v0.3.0 has been downloaded.Restart the app to update.",
    );
    fireEvent.mouseDown(popover() as HTMLElement);
    expect(useUpdateStore.getState().popoverOpen).toBe(true);
    fireEvent.mouseDown(screen.getByTestId("elsewhere"));
    expect(useUpdateStore.getState().popoverOpen).toBe(false);
    expect(popover()?.className).toContain("is-leaving");
    act(() => {
      vi.advanceTimersByTime(POPOVER_EXIT_MS);
    });
    expect(popover()).toBeNull();
  });
});
