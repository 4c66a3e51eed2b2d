// The closing screen's timeline: the saving steps, the fade, then the update
// hand-off and the end of the window. Timers only; the view draws the state.
import { useConversationStore } from "../conversation/conversationStore";
import { useDevStore } from "../workspace/devStore";
import { useSubagentStore } from "../workspace/subagentStore";
import { useTestSummaryStore } from "../workspace/testSummaryStore";

export interface ClosingStep {
  text: string;
  holdMs: number;
  flushesDrafts: boolean;
}

export const CLOSING_STEPS: readonly ClosingStep[] = [
  { text: "Saving question drafts", holdMs: 350, flushesDrafts: true },
  { text: "Saving chat input", holdMs: 350, flushesDrafts: true },
  { text: "Saving attachments", holdMs: 320, flushesDrafts: true },
  { text: "Saving sidebar state", holdMs: 320, flushesDrafts: false },
  { text: "Closing", holdMs: 380, flushesDrafts: false },
];

export const CLOSING_TOTAL_MS = CLOSING_STEPS.reduce((sum, step) => sum + step.holdMs, 0);
/** Between the fade-out starting and the window going. */
export const CLOSING_FADE_MS = 200;

/** Progress of the shrinking wordmark, 100 at the start and 0 once the steps are done. */
export function closingProgress(elapsedMs: number): number {
  if (elapsedMs >= CLOSING_TOTAL_MS) return 0;
  return 100 * (1 - Math.max(0, elapsedMs) / CLOSING_TOTAL_MS);
}

/** An agent is at work, and closing now would stop it mid-task. */
export function agentWorking(): boolean {
  return (
    useConversationStore.getState().streamingMessageId !== null ||
    useDevStore.getState().devAgentRunning ||
    useSubagentStore.getState().running.length > 0 ||
    useTestSummaryStore.getState().active
  );
}

export interface ClosingHooks {
  showStep: (index: number) => void;
  flushDrafts: () => void;
  fadeOut: () => void;
  /** Hands over a ready update and ends the window. */
  finish: () => void;
}

/** Runs the saving steps; returns the routine that cancels whatever is still pending. */
export function runClosingSequence(hooks: ClosingHooks): () => void {
  const timers: ReturnType<typeof setTimeout>[] = [];
  let startsAt = 0;
  CLOSING_STEPS.forEach((step, index) => {
    const run = () => {
      if (step.flushesDrafts) hooks.flushDrafts();
      hooks.showStep(index);
    };
    if (index === 0) run();
    else timers.push(setTimeout(run, startsAt));
    startsAt += step.holdMs;
  });
  timers.push(
    setTimeout(() => {
      hooks.flushDrafts();
      hooks.fadeOut();
    }, CLOSING_TOTAL_MS),
    setTimeout(hooks.finish, CLOSING_TOTAL_MS + CLOSING_FADE_MS),
  );
  return () => timers.forEach(clearTimeout);
}
