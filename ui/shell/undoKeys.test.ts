import { afterEach, describe, expect, it, vi } from "vitest";
import { installUndoKeys, undoKeyOf } from "./undoKeys";

const key = (init: KeyboardEventInit) => new KeyboardEvent("keydown", init);

describe("undo keys", () => {
  it.each([
    [{ key: "z", ctrlKey: true }, "undo"],
    [{ key: "Z", ctrlKey: true, shiftKey: true }, "redo"],
    [{ key: "y", ctrlKey: true }, "redo"],
    [{ key: "z", metaKey: true }, "undo"],
    [{ key: "z" }, null],
    [{ key: "z", ctrlKey: true, altKey: true }, null],
    [{ key: "s", ctrlKey: true }, null],
  ])("%o is %s", (init, command) => {
    expect(undoKeyOf(key(init))).toBe(command);
  });

  let stop = () => undefined as void;
  afterEach(() => stop());

  it("runs the command for editable text fields only", () => {
    document.body.innerHTML =
      '<textarea></textarea><textarea readonly></textarea><div tabindex="0"></div>';
    const exec = vi.fn(() => true);
    document.execCommand = exec;
    stop = installUndoKeys();
    const [editable, readonly] = document.querySelectorAll("textarea");
    const undo = key({ key: "z", ctrlKey: true, bubbles: true, cancelable: true });
    editable!.dispatchEvent(undo);
    expect(exec).toHaveBeenCalledWith("undo");
    expect(undo.defaultPrevented).toBe(true);
    readonly!.dispatchEvent(key({ key: "z", ctrlKey: true, bubbles: true }));
    document.querySelector("div")!.dispatchEvent(key({ key: "y", ctrlKey: true, bubbles: true }));
    expect(exec).toHaveBeenCalledTimes(1);
  });
});
