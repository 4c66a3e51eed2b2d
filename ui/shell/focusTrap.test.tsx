import { fireEvent, render, screen } from "@testing-library/react";
import { useRef, useState } from "react";
import { expect, it } from "vitest";
import { useFocusTrap, wrapFocus } from "./focusTrap";

it.each([
  { active: "c", backwards: false, to: "a" },
  { active: "a", backwards: true, to: "c" },
  { active: "b", backwards: false, to: null },
  { active: "b", backwards: true, to: null },
  { active: "outside", backwards: false, to: "a" },
  { active: "outside", backwards: true, to: "c" },
])("Tab from $active (backwards $backwards) goes to $to", ({ active, backwards, to }) => {
  const [a, b, c, outside] = ["a", "b", "c", "outside"].map((id) =>
    Object.assign(document.createElement("button"), { id }),
  );
  const byId = { a, b, c, outside } as Record<string, HTMLElement>;
  expect(wrapFocus([a!, b!, c!], byId[active]!, backwards)?.id ?? null).toBe(to);
  expect(wrapFocus([], a!, backwards)).toBeNull();
});

function Dialog() {
  const ref = useRef<HTMLDivElement>(null);
  useFocusTrap(ref);
  return (
    <div ref={ref} role="dialog" tabIndex={-1}>
      <button type="button">First</button>
      <button type="button">Last</button>
    </div>
  );
}

function Page() {
  const [open, setOpen] = useState(false);
  return (
    <>
      <button type="button" onClick={() => setOpen(!open)}>
        Opener
      </button>
      {open && <Dialog />}
    </>
  );
}

it("moves focus into a dialog, keeps it there and gives it back on close", () => {
  render(<Page />);
  const opener = screen.getByText("Opener");
  opener.focus();
  fireEvent.click(opener);
  expect(document.activeElement?.textContent).toBe("First");

  fireEvent.keyDown(screen.getByText("First"), { key: "Tab", shiftKey: true });
  expect(document.activeElement?.textContent).toBe("Last");
  fireEvent.keyDown(screen.getByText("Last"), { key: "Tab" });
  expect(document.activeElement?.textContent).toBe("First");

  // Focus that strays behind the dialog comes back into it.
  opener.focus();
  expect(document.activeElement?.textContent).toBe("First");

  fireEvent.click(opener);
  expect(screen.queryByRole("dialog")).toBeNull();
  expect(document.activeElement).toBe(opener);
});
