import { useEffect, useState, type RefObject } from "react";

const FOCUSABLE = [
  "a[href]",
  "button:not([disabled])",
  "input:not([disabled])",
  "select:not([disabled])",
  "textarea:not([disabled])",
  '[tabindex]:not([tabindex="-1"])',
].join(",");

/** The elements inside `root` that Tab visits, in order. */
export function focusablesIn(root: HTMLElement): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(FOCUSABLE)].filter(
    (element) => !element.closest("[hidden], [inert]"),
  );
}

/**
 * Where Tab (or Shift+Tab when `backwards`) must go to stay inside the list: the other end when
 * it would leave it, the first or last entry when focus is outside it; null lets the key act.
 */
export function wrapFocus(
  list: readonly HTMLElement[],
  active: Element | null,
  backwards: boolean,
): HTMLElement | null {
  const first = list[0];
  const last = list[list.length - 1];
  if (!first || !last) return null;
  const at = active instanceof HTMLElement ? list.indexOf(active) : -1;
  if (at === -1) return backwards ? last : first;
  if (backwards && at === 0) return last;
  if (!backwards && at === list.length - 1) return first;
  return null;
}

/**
 * Keeps keyboard focus inside a dialog while it is mounted: moves it in (unless a field took it
 * already), wraps Tab at both ends, pulls it back when it strays, and returns it to where it was
 * on close.
 */
export function useFocusTrap(ref: RefObject<HTMLElement | null>): void {
  // Read while rendering: a field's autofocus moves focus before any effect runs.
  const [returnTo] = useState(() =>
    document.activeElement instanceof HTMLElement ? document.activeElement : null,
  );
  useEffect(() => {
    const root = ref.current;
    if (!root) return;
    if (!root.contains(document.activeElement)) (focusablesIn(root)[0] ?? root).focus();
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key !== "Tab" || event.defaultPrevented) return;
      const list = focusablesIn(root);
      const target =
        list.length === 0 ? root : wrapFocus(list, document.activeElement, event.shiftKey);
      if (target) {
        event.preventDefault();
        target.focus();
      }
    };
    const onFocusIn = (event: FocusEvent) => {
      const target = event.target;
      // Menus and popups drawn outside the dialog (portals) may take focus for themselves.
      if (target instanceof Node && !root.contains(target) && !isFloatingLayer(target)) {
        (focusablesIn(root)[0] ?? root).focus();
      }
    };
    document.addEventListener("keydown", onKeyDown, true);
    document.addEventListener("focusin", onFocusIn);
    return () => {
      document.removeEventListener("keydown", onKeyDown, true);
      document.removeEventListener("focusin", onFocusIn);
      if (returnTo?.isConnected) returnTo.focus();
    };
  }, [ref, returnTo]);
}

function isFloatingLayer(node: Node): boolean {
  const element = node instanceof Element ? node : node.parentElement;
  return !!element?.closest('[role="menu"], [role="listbox"], [role="dialog"]');
}
