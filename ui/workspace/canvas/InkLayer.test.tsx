import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useCanvasStore } from "../canvasStore";
import { InkLayer } from "./InkLayer";

// The preview and the button have no layout here: give them the sizes the program has.
let preview = { width: 800, height: 600 };
const BUTTON = 36;

function sized(this: HTMLElement, axis: "width" | "height"): number {
  if (this.classList.contains("design-preview")) return preview[axis];
  if (this.classList.contains("ink-dock")) return BUTTON;
  return 0;
}

const dock = () => screen.getByTestId("ink-dock");
const fab = () => screen.getByRole("button", { name: "Ink tools" });
const place = () => ({ x: parseFloat(dock().style.left), y: parseFloat(dock().style.top) });
const frames = (n: number) => act(() => vi.advanceTimersByTime(16 * n));

/** Presses the button, moves it by each step (one per `everyMs`), waits `restMs`, lets go. */
function drag(steps: Array<[number, number]>, everyMs: number, restMs: number) {
  const start = place();
  let x = start.x + BUTTON / 2;
  let y = start.y + BUTTON / 2;
  fireEvent.pointerDown(fab(), { pointerId: 1, button: 0, clientX: x, clientY: y });
  for (const [dx, dy] of steps) {
    act(() => vi.advanceTimersByTime(everyMs));
    x += dx;
    y += dy;
    fireEvent.pointerMove(window, { pointerId: 1, clientX: x, clientY: y });
  }
  act(() => vi.advanceTimersByTime(restMs));
  fireEvent.pointerUp(window, { pointerId: 1, clientX: x, clientY: y });
  fireEvent.click(fab());
}

beforeEach(() => {
  vi.useFakeTimers();
  preview = { width: 800, height: 600 };
  vi.spyOn(HTMLElement.prototype, "clientWidth", "get").mockImplementation(function (
    this: HTMLElement,
  ) {
    return sized.call(this, "width");
  });
  vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockImplementation(function (
    this: HTMLElement,
  ) {
    return sized.call(this, "height");
  });
  vi.spyOn(HTMLElement.prototype, "offsetWidth", "get").mockImplementation(function (
    this: HTMLElement,
  ) {
    return sized.call(this, "width");
  });
  vi.spyOn(HTMLElement.prototype, "offsetHeight", "get").mockImplementation(function (
    this: HTMLElement,
  ) {
    return sized.call(this, "height");
  });
  useCanvasStore.getState().clear();
  render(
    <div className="design-preview">
      <InkLayer />
    </div>,
  );
});
afterEach(() => {
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe("ink button", () => {
  it("starts at the top right with its tools opening towards the middle", () => {
    expect(place()).toEqual({ x: 754, y: 10 });
    expect(dock().className).toContain("opens-left");
    fireEvent.click(fab());
    expect(screen.getByRole("toolbar", { name: "Ink" })).toBeTruthy();
  });

  it("a press that travels under 5 pixels is a click: the tools open, the button stays", () => {
    drag([[2, 3]], 16, 0);
    expect(screen.getByRole("toolbar", { name: "Ink" })).toBeTruthy();
    frames(200);
    expect(place()).toEqual({ x: 754, y: 10 });
  });

  it.each<[string, Array<[number, number]>, { x: number; y: number }, string]>([
    ["lower left", Array.from({ length: 10 }, () => [-60, 50]), { x: 10, y: 554 }, "opens-right"],
    // Moving fast to the left when it stopped: a throw would have carried it to the left.
    [
      "right of the middle",
      Array.from({ length: 5 }, () => [-60, 50]),
      { x: 754, y: 282 },
      "opens-left",
    ],
  ])(
    "dragged to the %s and held still, it is put down on the nearest place and stays",
    (_, steps, end, opens) => {
      drag(steps, 16, 200);
      // The click that ends the drag does not open the tools.
      expect(screen.queryByRole("toolbar")).toBeNull();
      frames(300);
      expect(place()).toEqual(end);
      expect(dock().className).toContain(opens);
      frames(100);
      expect(place()).toEqual(end);
    },
  );

  it("thrown, it keeps going past where it was let go and lands on the far side", () => {
    // Let go right of the middle while moving fast to the left.
    drag(
      Array.from({ length: 8 }, () => [-40, 0]),
      16,
      0,
    );
    expect(place().x).toBeGreaterThan(400);
    frames(400);
    expect(place()).toEqual({ x: 10, y: 10 });
  });

  it("snaps onto the same place again when the window is resized", () => {
    drag(
      Array.from({ length: 10 }, () => [-60, 30]),
      16,
      200,
    );
    frames(300);
    expect(place()).toEqual({ x: 10, y: 282 });
    preview = { width: 500, height: 400 };
    act(() => {
      window.dispatchEvent(new Event("resize"));
    });
    expect(place()).toEqual({ x: 10, y: 182 });
  });
});
