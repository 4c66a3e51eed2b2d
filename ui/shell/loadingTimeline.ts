// The start-up screen's timeline: how far it shows itself, and what it says.

/** Time after the Engine link opens before the screen shows 100 %. */
export const SETTLE_MS = 71;
/** From 100 % to the all-done pulse, then to the fade, then to the done callback. */
export const ALL_DONE_MS = 71;
export const DONE_MS = 71;
export const CALLBACK_MS = 250;
export const TEXT_FADE_MS = 200;
export const DOTS = 4;

export const STAGES: { from: number; text: string }[] = [
  { from: 0, text: "Initializing" },
  { from: 20, text: "Connecting agents" },
  { from: 40, text: "Loading workspace" },
  { from: 60, text: "Preparing environment" },
  { from: 80, text: "Syncing projects" },
  { from: 95, text: "Almost ready" },
];

/** Progress `elapsed` ms after the screen started; `linkOpenAt` when the link has opened. */
export function startupProgress(elapsed: number, linkOpenAt: number | null): number {
  if (linkOpenAt !== null && elapsed - linkOpenAt >= SETTLE_MS) return 100;
  return Math.min(95, (Math.max(0, elapsed) / 400) * 95);
}

/** The highest stage reached at progress `p`. */
export function stageAt(p: number): number {
  let stage = 0;
  STAGES.forEach((s, i) => {
    if (p >= s.from) stage = i;
  });
  return stage;
}

export const litDots = (p: number) => Math.min(DOTS, Math.floor((p / 100) * DOTS));

export const clampProgress = (p: number) => Math.min(100, Math.max(0, Number.isFinite(p) ? p : 0));
