// Animated scrolling of one element; a new scroll of the same element replaces a running one.
import { easeOutCubic, scrollDuration } from "./timelineModel";

const running = new WeakMap<HTMLElement, number>();

export function smoothScrollTo(element: HTMLElement, target: number): void {
  const previous = running.get(element);
  if (previous !== undefined) cancelAnimationFrame(previous);
  running.delete(element);
  const from = element.scrollTop;
  const max = Math.max(0, element.scrollHeight - element.clientHeight);
  const to = Math.min(max, Math.max(0, target));
  const duration = scrollDuration(to - from);
  if (duration === 0) {
    element.scrollTop = to;
    return;
  }
  const start = performance.now();
  const step = (now: number) => {
    const t = Math.min(1, (now - start) / duration);
    element.scrollTop = from + (to - from) * easeOutCubic(t);
    if (t < 1) running.set(element, requestAnimationFrame(step));
    else running.delete(element);
  };
  running.set(element, requestAnimationFrame(step));
}
