import { describe, expect, it } from "vitest";
import {
  CATCH_UP_BACKLOG,
  IDLE_TICK_LIMIT,
  MAX_TICKS_AT_ONCE,
  nextReveal,
  REVEAL_START,
  REVEAL_TICK_MS,
  type RevealState,
  revealStep,
  shownText,
  ticksDue,
} from "./reveal";

/** Ticks until `length` characters arriving at once are all revealed, and the steps taken. */
function burst(length: number) {
  let state: RevealState = REVEAL_START;
  const steps: Record<number, number> = {};
  let ticks = 0;
  while (state.revealed < length) {
    const next = nextReveal(state, length);
    const step = next.revealed - state.revealed;
    steps[step] = (steps[step] ?? 0) + 1;
    state = next;
    ticks += 1;
  }
  return { ticks, steps, state };
}

/**
 * A stream of `perTick` characters a tick for `ticks` ticks, then its end: the longest backlog
 * in ticks of arrival, the ticks after the end until all is shown, and whether the fixed steps
 * alone were taken.
 */
function stream(perTick: number, ticks: number) {
  let state: RevealState = REVEAL_START;
  let arrived = 0;
  let longest = 0;
  let fixedSteps = true;
  for (let tick = 0; tick < ticks; tick += 1) {
    arrived += perTick;
    const next = nextReveal(state, arrived);
    if (
      next.revealed - state.revealed !==
      Math.min(revealStep(arrived - state.revealed), arrived - state.revealed)
    )
      fixedSteps = false;
    state = next;
    longest = Math.max(longest, (arrived - state.revealed) / perTick);
  }
  let after = 0;
  while (state.revealed < arrived) {
    state = nextReveal(state, arrived);
    after += 1;
  }
  return { longest, after, fixedSteps, state };
}

describe("reveal schedule", () => {
  it.each([
    [1000, 16],
    [201, 16],
    [200, 10],
    [81, 10],
    [80, 6],
    [31, 6],
    [30, 4],
    [1, 4],
  ])("with %i characters hidden a tick reveals %i", (remaining, step) => {
    expect(revealStep(remaining)).toBe(step);
  });

  it.each([
    [1000, 78, { 16: 50, 10: 12, 6: 9, 4: 6, 2: 1 }],
    [CATCH_UP_BACKLOG, 84, { 16: 57, 10: 11, 6: 8, 4: 7, 2: 1 }],
    [4, 1, { 4: 1 }],
    [30, 8, { 4: 7, 2: 1 }],
  ])("%i characters arriving at once take %i ticks of the fixed steps", (length, ticks, steps) => {
    const run = burst(length);
    expect(run.ticks).toBe(ticks);
    expect(run.steps).toEqual(steps);
    expect(run.state).toEqual({ revealed: length, catchingUp: false });
  });

  it.each([
    [CATCH_UP_BACKLOG + 1, 24],
    [35_000, 50],
    [250_000, 65],
  ])("a backlog of %i characters is caught up in %i ticks, under a second", (length, ticks) => {
    const run = burst(length);
    expect(run.ticks).toBe(ticks);
    expect(run.ticks * REVEAL_TICK_MS).toBeLessThan(1000);
    expect(run.state).toEqual({ revealed: length, catchingUp: false });
  });

  it("keeps catching up below the backlog limit until all that arrived is shown", () => {
    let state = nextReveal(REVEAL_START, 2000);
    expect(state).toEqual({ revealed: 250, catchingUp: true });
    state = nextReveal({ revealed: 1990, catchingUp: true }, 2000);
    expect(state).toEqual({ revealed: 2000, catchingUp: false });
    // Caught up, a new token is revealed at the fixed steps again.
    expect(nextReveal(state, 2300)).toEqual({ revealed: 2016, catchingUp: false });
  });

  it.each([
    // characters a tick (at 14 ms), as a model's rate: about 400 chars/s, 1.1 KB/s, 8 KB/s, 40 KB/s
    [6, true],
    [16, true],
    [112, false],
    [560, false],
  ])(
    "a stream of %i characters a tick (fixed steps only: %s) stays at most 12 ticks behind and is all shown within a second of its end",
    (perTick, fixedSteps) => {
      const run = stream(perTick, 2000);
      expect(run.fixedSteps).toBe(fixedSteps);
      expect(run.longest).toBeLessThanOrEqual(12);
      expect(run.after * REVEAL_TICK_MS).toBeLessThan(1000);
    },
  );
});

describe("ticksDue", () => {
  it.each([
    ["a timer on time", 14, 1, 14],
    ["a timer a little early", 13, 0, 0],
    ["a late timer makes up the ticks it missed", 45, 3, 42],
    ["a sleeping page does not make up more than the limit", 100_000, MAX_TICKS_AT_ONCE, 100_000],
  ])("%s", (_name, now, ticks, clock) => {
    expect(ticksDue(0, now)).toEqual({ ticks, clock });
  });
});

describe("shownText", () => {
  it.each([
    ["finished text is shown as revealed", "Hello wor", 9, false, 0, "Hello wor"],
    ["a streaming prefix is cut back to white space", "Hello world", 9, true, 0, "Hello "],
    [
      "after the idle limit the whole prefix shows",
      "Hello wor",
      9,
      true,
      IDLE_TICK_LIMIT,
      "Hello wor",
    ],
    ["a streaming colon-led last line is withheld", "Intro\n:::collaps", 16, true, 20, "Intro\n"],
    [
      "a complete marker line is kept",
      "Intro\n:::collapsed A\nx ",
      23,
      true,
      0,
      "Intro\n:::collapsed A\nx ",
    ],
    ["a colon line shows once streaming ends", "Intro\n:::", 9, false, 0, "Intro\n:::"],
    ["a single unfinished word shows nothing", "Hel", 3, true, 0, ""],
  ])("%s", (_name, full, revealed, streaming, idle, expected) => {
    expect(shownText(full, revealed, streaming, idle)).toBe(expected);
  });
});
