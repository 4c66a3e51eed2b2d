// Timing of the canvas's entrances and exits, shortened to nothing when the system asks for
// less motion.
import { useEffect, useState } from "react";

export function prefersReducedMotion(): boolean {
  try {
    return (
      typeof window.matchMedia === "function" &&
      window.matchMedia("(prefers-reduced-motion: reduce)").matches
    );
  } catch {
    return false;
  }
}

/** A transition's length, or none when the user asked for less motion. */
export function motionMs(ms: number): number {
  return prefersReducedMotion() ? 0 : ms;
}

/**
 * Keeps a piece mounted while `open` and for `exitMs` after, so it can animate out. `shown`
 * turns on one frame after mounting (so the entrance transition runs) and off when closing.
 */
export function usePresence(open: boolean, exitMs: number): { mounted: boolean; shown: boolean } {
  const [mounted, setMounted] = useState(open);
  const [entered, setEntered] = useState(false);
  if (open && !mounted) setMounted(true);

  useEffect(() => {
    if (!mounted || entered) return;
    const frame = requestAnimationFrame(() => setEntered(true));
    return () => cancelAnimationFrame(frame);
  }, [mounted, entered]);

  useEffect(() => {
    if (open || !mounted) return;
    const leave = () => {
      setMounted(false);
      setEntered(false);
    };
    const ms = motionMs(exitMs);
    if (ms === 0) {
      leave();
      return;
    }
    const timer = setTimeout(leave, ms);
    return () => clearTimeout(timer);
  }, [open, mounted, exitMs]);

  return { mounted: mounted || open, shown: mounted && entered && open };
}
