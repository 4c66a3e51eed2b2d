// The cancel window of an image generation.
import type { ImageGenRecord } from "./messageModel";

export const DEFAULT_CANCEL_WINDOW_SECS = 3;

export function cancelDeadline(gen: ImageGenRecord, now: number): number {
  if (Number.isFinite(gen.cancelDeadlineMs)) return gen.cancelDeadlineMs as number;
  return now + (gen.cancelWindowSecs ?? DEFAULT_CANCEL_WINDOW_SECS) * 1000;
}

export function secondsLeft(deadline: number, now: number): number {
  return Math.max(0, Math.ceil((deadline - now) / 1000));
}
