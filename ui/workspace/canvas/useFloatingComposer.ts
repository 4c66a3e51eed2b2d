// The design chat's composer, maximised: it leaves the chat for a floating editor over the
// receded canvas (outside the scaled stage, so it is neither shrunk nor dimmed with it) and
// grows from its place in the chat; restoring shrinks it back before it docks again.
import { useEffect, useLayoutEffect, useRef, useState, type RefObject } from "react";
import { useDesignerComposerStore } from "./designerComposerStore";
import { motionMs } from "./motion";

export const MAXIMIZE_MS = 320;

const FIELD = "[data-testid=design-composer-field]";

interface Box {
  top: number;
  left: number;
  width: number;
  height: number;
}

function boxOf(element: Element | null | undefined): Box | null {
  if (!element) return null;
  const r = element.getBoundingClientRect();
  return { top: r.top, left: r.left, width: r.width, height: r.height };
}

/** A fixed element's place as inset offsets from the window's edges. */
function insets(box: Box): Keyframe {
  return {
    top: `${box.top}px`,
    left: `${box.left}px`,
    right: `${window.innerWidth - box.left - box.width}px`,
    bottom: `${window.innerHeight - box.top - box.height}px`,
  };
}

function focusAtEnd(root: Element | null): void {
  const field = root?.querySelector<HTMLElement>(FIELD);
  if (!field) return;
  field.focus();
  const selection = document.getSelection();
  if (!selection) return;
  const range = document.createRange();
  range.selectNodeContents(field);
  range.collapse(false);
  selection.removeAllRanges();
  selection.addRange(range);
}

export interface FloatingComposer {
  /** The composer is drawn floating (maximised, or on its way back). */
  floating: boolean;
  /** The height its place in the chat keeps while it floats. */
  dockHeight: number | null;
  dockRef: RefObject<HTMLDivElement | null>;
  floatRef: RefObject<HTMLDivElement | null>;
}

export function useFloatingComposer(): FloatingComposer {
  const maximized = useDesignerComposerStore((s) => s.maximized);
  const [floating, setFloating] = useState(maximized);
  const [dockHeight, setDockHeight] = useState<number | null>(null);
  // The chat's composer while docked, its kept place while floating.
  const dockRef = useRef<HTMLDivElement | null>(null);
  const floatRef = useRef<HTMLDivElement | null>(null);
  const from = useRef<Box | null>(null);
  const hadFocus = useRef(false);
  const running = useRef<Animation | null>(null);

  // Measured as the store changes, before the view re-renders, while the old place still shows.
  useEffect(
    () =>
      useDesignerComposerStore.subscribe((state, previous) => {
        if (state.maximized === previous.maximized) return;
        const shown = floatRef.current ?? dockRef.current;
        from.current = boxOf(shown);
        hadFocus.current = !!shown?.contains(document.activeElement);
        running.current?.cancel();
        running.current = null;
        if (state.maximized) {
          if (!floatRef.current) setDockHeight(from.current?.height ?? null);
          setFloating(true);
        }
      }),
    [],
  );

  useLayoutEffect(() => {
    if (!floating) return;
    const element = floatRef.current;
    const start = from.current;
    from.current = null;
    const duration = motionMs(MAXIMIZE_MS);
    const canAnimate = element !== null && start !== null && typeof element.animate === "function";
    if (maximized) {
      if (hadFocus.current) focusAtEnd(element);
      if (!canAnimate || duration === 0) return;
      const end = boxOf(element);
      if (!end) return;
      const animation = element.animate([insets(start), insets(end)], {
        duration,
        easing: "cubic-bezier(0.2, 0.8, 0.2, 1)",
      });
      running.current = animation;
      // Afterwards the style sheet places it, so it follows window resizes.
      animation.onfinish = () => animation.cancel();
      return;
    }
    const target = boxOf(dockRef.current);
    if (!canAnimate || duration === 0 || target === null) {
      setFloating(false);
      return;
    }
    const animation = element.animate([insets(start), insets(target)], {
      duration,
      easing: "cubic-bezier(0.4, 0, 0.2, 1)",
      fill: "forwards",
    });
    running.current = animation;
    animation.onfinish = () => {
      running.current = null;
      setFloating(false);
    };
  }, [floating, maximized]);

  // Back in the chat: the caret goes with it.
  const wasFloating = useRef(floating);
  useLayoutEffect(() => {
    if (wasFloating.current && !floating && hadFocus.current) focusAtEnd(dockRef.current);
    wasFloating.current = floating;
  }, [floating]);

  useEffect(() => () => running.current?.cancel(), []);

  return { floating, dockHeight, dockRef, floatRef };
}
