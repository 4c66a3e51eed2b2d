import { fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ContextMenu } from "./ContextMenu";
import type { ContextMenuItem } from "./contextMenuItem";

function open(items: ContextMenuItem[]) {
  const onClose = vi.fn();
  render(<ContextMenu items={items} x={10} y={10} onClose={onClose} />);
  return onClose;
}

afterEach(() => vi.restoreAllMocks());

describe("context menu", () => {
  it("runs an item and closes; a disabled item does neither", () => {
    const run = vi.fn();
    const skip = vi.fn();
    const onClose = open([
      { label: "Run", onClick: run },
      { label: "Off", onClick: skip, disabled: true, tooltip: "Not now" },
    ]);
    fireEvent.click(screen.getByText("Off"));
    expect(skip).not.toHaveBeenCalled();
    expect(onClose).not.toHaveBeenCalled();
    expect(screen.getByText("Off").closest("button")?.title).toBe("Not now");
    fireEvent.click(screen.getByText("Run"));
    expect(run).toHaveBeenCalledTimes(1);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("closes on Escape and on a press outside, not on a press inside", () => {
    const onClose = open([{ label: "Item" }]);
    fireEvent.mouseDown(screen.getByText("Item"));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(document.body);
    fireEvent.keyDown(document, { key: "Escape" });
    expect(onClose).toHaveBeenCalledTimes(2);
  });

  it("draws a check column only when some item has `checked`, and opens submenus on hover", () => {
    open([
      { label: "On", checked: true },
      { label: "More", submenu: [{ label: "Inner" }] },
      { separator: true },
    ]);
    expect(document.querySelectorAll(".shell-menu__check")).toHaveLength(2);
    expect(document.querySelectorAll('[role="separator"]')).toHaveLength(1);
    expect(screen.queryByText("Inner")).toBeNull();
    fireEvent.mouseEnter(screen.getByText("More").closest(".shell-menu__row") as Element);
    expect(screen.getByText("Inner")).toBeTruthy();
  });

  it("opened near the bottom-right corner moves fully inside the window", () => {
    vi.spyOn(window, "innerWidth", "get").mockReturnValue(900);
    vi.spyOn(window, "innerHeight", "get").mockReturnValue(600);
    vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockReturnValue(
      DOMRect.fromRect({ width: 200, height: 160 }),
    );
    render(<ContextMenu items={[{ label: "Copy" }]} x={895} y={595} onClose={() => {}} />);
    const root = document.querySelector<HTMLElement>(".shell-menu-root");
    expect([root?.style.left, root?.style.top]).toEqual(["692px", "432px"]);
  });
});
