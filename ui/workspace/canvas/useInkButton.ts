// The ink button's drag and throw over the preview. Its place is written straight to the
// element once per frame; React hears only which way the toolbar opens.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import {
  anchorPoint,
  clampToArea,
  finalPlace,
  isDrag,
  release,
  releaseVelocity,
  START_ANCHOR,
  step,
  type Anchor,
  type Area,
  type Motion,
  type Point,
  type Sample,
  type Side,
} from "./inkThrow";
import { prefersReducedMotion } from "./motion";

const KEPT_SAMPLES = 8;

interface Press {
  pointerId: number;
  startX: number;
  startY: number;
  from: Point;
  dragging: boolean;
  samples: Sample[];
  detach: () => void;
}

export interface InkButton {
  dockRef: (element: HTMLDivElement | null) => void;
  /** The side of the button its toolbar opens on: towards the middle of the preview. */
  opens: Side;
  dragging: boolean;
  onPointerDown: (event: React.PointerEvent) => void;
  /** True when the click that follows a drag is to be ignored. */
  swallowClick: () => boolean;
}

export function useInkButton(): InkButton {
  const dock = useRef<HTMLDivElement | null>(null);
  const place = useRef<Point | null>(null);
  const anchor = useRef<Anchor>(START_ANCHOR);
  const motion = useRef<Motion | null>(null);
  const frame = useRef(0);
  const press = useRef<Press | null>(null);
  const swallow = useRef(false);
  const [opens, setOpens] = useState<Side>("left");
  const [dragging, setDragging] = useState(false);
  const [element, setElement] = useState<HTMLDivElement | null>(null);

  const area = useCallback((): Area | null => {
    const el = dock.current;
    // The preview the dock is placed in.
    const parent = el?.parentElement;
    if (!el || !parent) return null;
    return {
      width: parent.clientWidth,
      height: parent.clientHeight,
      buttonWidth: el.offsetWidth,
      buttonHeight: el.offsetHeight,
    };
  }, []);

  const put = useCallback((p: Point, a: Area) => {
    const el = dock.current;
    if (!el) return;
    place.current = p;
    el.style.left = `${p.x}px`;
    el.style.top = `${p.y}px`;
    el.style.right = "auto";
    setOpens(p.x + a.buttonWidth / 2 > a.width / 2 ? "left" : "right");
  }, []);

  const stopMotion = useCallback(() => {
    cancelAnimationFrame(frame.current);
    frame.current = 0;
    motion.current = null;
  }, []);

  const run = useCallback(
    (start: Motion) => {
      stopMotion();
      const a = area();
      if (!a) return;
      if (prefersReducedMotion()) {
        const end = finalPlace(start, a);
        anchor.current = end.anchor;
        put(end, a);
        return;
      }
      motion.current = start;
      const tick = () => {
        const size = area();
        const m = motion.current;
        if (!size || !m) return;
        const next = step(m, size);
        motion.current = next;
        put(next, size);
        if (next.phase === "rest") {
          anchor.current = next.anchor;
          motion.current = null;
          frame.current = 0;
          return;
        }
        frame.current = requestAnimationFrame(tick);
      };
      frame.current = requestAnimationFrame(tick);
    },
    [area, put, stopMotion],
  );

  // Placed at its resting place at first and again whenever the preview changes size.
  useLayoutEffect(() => {
    if (!element) return;
    const snap = () => {
      if (motion.current !== null || press.current?.dragging) return;
      const a = area();
      if (a) put(anchorPoint(anchor.current, a), a);
    };
    snap();
    const parent = element.parentElement;
    if (typeof ResizeObserver === "function" && parent) {
      const observer = new ResizeObserver(snap);
      observer.observe(parent);
      return () => observer.disconnect();
    }
    window.addEventListener("resize", snap);
    return () => window.removeEventListener("resize", snap);
  }, [element, area, put]);

  useEffect(
    () => () => {
      stopMotion();
      press.current?.detach();
      press.current = null;
    },
    [stopMotion],
  );

  const onPointerDown = (event: React.PointerEvent) => {
    if (event.button !== 0 || press.current !== null) return;
    const a = area();
    if (!a) return;
    // Caught in flight: it stops where it is.
    stopMotion();
    const from = place.current ?? anchorPoint(anchor.current, a);
    const now = performance.now();
    const current: Press = {
      pointerId: event.pointerId,
      startX: event.clientX,
      startY: event.clientY,
      from,
      dragging: false,
      samples: [{ t: now, ...from }],
      detach: () => {
        window.removeEventListener("pointermove", onMove);
        window.removeEventListener("pointerup", onUp);
        window.removeEventListener("pointercancel", onUp);
      },
    };
    press.current = current;
    swallow.current = false;

    // On the window, so a fast drag that outruns the button still moves it.
    const onMove = (e: PointerEvent) => {
      if (e.pointerId !== current.pointerId) return;
      const dx = e.clientX - current.startX;
      const dy = e.clientY - current.startY;
      if (!current.dragging) {
        if (!isDrag(dx, dy)) return;
        current.dragging = true;
        setDragging(true);
      }
      const size = area();
      if (!size) return;
      const p = clampToArea({ x: current.from.x + dx, y: current.from.y + dy }, size);
      put(p, size);
      current.samples.push({ t: performance.now(), ...p });
      if (current.samples.length > KEPT_SAMPLES) current.samples.shift();
    };
    const onUp = (e: PointerEvent) => {
      if (e.pointerId !== current.pointerId) return;
      current.detach();
      press.current = null;
      if (!current.dragging) return;
      setDragging(false);
      // The click that ends this press is not a press of the button.
      swallow.current = true;
      setTimeout(() => (swallow.current = false), 0);
      const size = area();
      if (!size) return;
      const at = place.current ?? current.from;
      const velocity =
        e.type === "pointercancel"
          ? { x: 0, y: 0 }
          : releaseVelocity(current.samples, performance.now());
      run(release(at, velocity, size));
    };
    window.addEventListener("pointermove", onMove);
    window.addEventListener("pointerup", onUp);
    window.addEventListener("pointercancel", onUp);
  };

  const dockRef = useCallback((el: HTMLDivElement | null) => {
    dock.current = el;
    setElement(el);
  }, []);

  return {
    dockRef,
    opens,
    dragging,
    onPointerDown,
    swallowClick: () => swallow.current,
  };
}
