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
    // Opened by the pointer, the submenu leaves focus where it was.
    expect(document.activeElement?.textContent).toBe("On");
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

  it("is worked from the keyboard and hands focus back to its opener on close", () => {
    const opener = document.createElement("button");
    document.body.append(opener);
    opener.focus();
    const rename = vi.fn();
    const onClose = vi.fn();
    const view = render(
      <ContextMenu
        items={[
          { label: "Off", disabled: true },
          { label: "Rename", onClick: rename },
          { label: "Move to", submenu: [{ label: "Top" }, { label: "Bottom" }] },
        ]}
        x={10}
        y={10}
        onClose={onClose}
      />,
    );
    const focused = () => document.activeElement?.textContent;
    const key = (name: string) =>
      fireEvent.keyDown(document.activeElement as Element, { key: name });
    expect(focused()).toBe("Rename");
    const steps: (string | null | undefined)[] = [];
    for (const name of ["ArrowDown", "ArrowDown", "ArrowUp", "End", "Home", "ArrowUp"]) {
      key(name);
      steps.push(focused());
    }
    // The disabled item is never a stop; both ends wrap.
    expect(steps).toEqual(["Move to", "Rename", "Move to", "Move to", "Rename", "Move to"]);
    key("ArrowRight");
    expect(focused()).toBe("Top");
    key("ArrowDown");
    expect(focused()).toBe("Bottom");
    key("ArrowLeft");
    expect(screen.queryByText("Top")).toBeNull();
    expect(focused()).toBe("Move to");
    key("Tab");
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(rename).not.toHaveBeenCalled();
    view.unmount();
    expect(document.activeElement).toBe(opener);
    opener.remove();
  });
});
