import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import type { StreamEvent } from "../../conversation/activityStream";
import { StreamBody } from "./DevStream";

const ROW_PX = 60;

const entries = (from: number, to: number): StreamEvent[] =>
  Array.from({ length: to - from }, (_, i) => ({
    kind: "tool",
    id: `e${from + i}`,
    createdAt: from + i,
    toolName: "Compact",
    label: `Entry${from + i}`,
    status: "done",
  }));

/** The body's scroll box as a browser lays it out: one row per entry, 200 px in view. */
function layOut(body: HTMLElement) {
  let top = 0;
  Object.defineProperties(body, {
    clientHeight: { configurable: true, get: () => 200 },
    scrollHeight: { configurable: true, get: () => body.children.length * ROW_PX },
    scrollTop: {
      configurable: true,
      get: () => top,
      set: (value: number) => {
        top = Math.max(0, Math.min(value, body.children.length * ROW_PX - 200));
      },
    },
  });
  return {
    scrollTo(value: number) {
      body.scrollTop = value;
      fireEvent.scroll(body);
    },
  };
}

const shownLabels = () =>
  screen.queryAllByText(/^Entry\d+$/).map((element) => Number(element.textContent?.slice(5)));

describe("the stream's window", () => {
  it("reveals eight more at a time when scrolled up, and keeps the shown rows as events come", () => {
    const view = render(<StreamBody events={entries(0, 30)} emptyText="" />);
    const body = screen.getByTestId("dev-stream-body");
    const box = layOut(body);
    expect(shownLabels()).toEqual([22, 23, 24, 25, 26, 27, 28, 29]);
    expect(screen.getByText("22 earlier entries")).toBeTruthy();

    // Up a little: the window stays as it is, and new events add rows below.
    act(() => box.scrollTo(100));
    view.rerender(<StreamBody events={entries(0, 33)} emptyText="" />);
    expect(shownLabels()[0]).toBe(22);
    expect(shownLabels()).toHaveLength(11);

    // Up to the top: eight more, not all of them.
    act(() => box.scrollTo(0));
    expect(shownLabels()[0]).toBe(14);
    expect(screen.getByText("14 earlier entries")).toBeTruthy();
    fireEvent.click(screen.getByText("14 earlier entries"));
    expect(shownLabels()[0]).toBe(6);

    // Back at the end, the window is the newest page again.
    act(() => box.scrollTo(10_000));
    expect(shownLabels()).toEqual([25, 26, 27, 28, 29, 30, 31, 32]);
  });
});
