// Live agent output changes many times a frame; these hooks redraw at most once per frame.
import { useCallback, useEffect, useState, useSyncExternalStore } from "react";

interface Subscribable<S> {
  getState: () => S;
  subscribe: (listener: (state: S, previous: S) => void) => () => void;
}

function nextFrame(run: () => void): () => void {
  if (typeof requestAnimationFrame === "function") {
    const id = requestAnimationFrame(run);
    return () => cancelAnimationFrame(id);
  }
  const id = setTimeout(run, 16);
  return () => clearTimeout(id);
}

/** A store selection whose changes reach the view once per display frame. */
export function useFrameSelector<S, T>(store: Subscribable<S>, select: (state: S) => T): T {
  const subscribe = useCallback(
    (notify: () => void) => {
      let cancel: (() => void) | null = null;
      const stop = store.subscribe(() => {
        cancel ??= nextFrame(() => {
          cancel = null;
          notify();
        });
      });
      return () => {
        stop();
        cancel?.();
      };
    },
    [store],
  );
  return useSyncExternalStore(subscribe, () => select(store.getState()));
}

/** The current time, ticking every `ms` while `active`. */
export function useNow(active: boolean, ms = 1000): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (!active) return;
    const first = setTimeout(() => setNow(Date.now()), 0);
    const timer = setInterval(() => setNow(Date.now()), ms);
    return () => {
      clearTimeout(first);
      clearInterval(timer);
    };
  }, [active, ms]);
  return now;
}
