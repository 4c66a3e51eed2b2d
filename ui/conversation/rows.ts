// Texts of message rows: headers, "worked for" lines and step summary banners.
import type { Message, StepSummaryBlock } from "./messageModel";

export function formatWorkedDuration(ms: number): string {
  const total = Math.max(1, Math.round(ms / 1000));
  const h = Math.floor(total / 3600);
  const m = Math.floor((total % 3600) / 60);
  const s = total % 60;
  if (h > 0) return `${h}h ${m}m ${s}s`;
  if (m > 0) return `${m}m ${s}s`;
  return `${s}s`;
}

export function headerText(message: Message): string {
  if (message.role === "user") return "YOU";
  if (message.role === "system") return "SYSTEM";
  return `${(message.agent ?? "main").toUpperCase()} AGENT`;
}

export function hasDoubleLogo(message: Message): boolean {
  return (
    message.role === "assistant" &&
    (message.agent ?? "main") === "main" &&
    message.blocks.some((b) => b.type === "thinking")
  );
}

export function isWorkedForRow(message: Message): boolean {
  return message.blocks.length === 1 && message.blocks[0]?.type === "worked_for";
}

export function stepSummaryTexts(block: StepSummaryBlock): { title: string; subtitle: string } {
  const steps = Array.isArray(block.steps) ? block.steps : [];
  const first = steps[0];
  const last = steps[steps.length - 1];
  const milestone = `Milestone ${block.milestone ?? ""}`.trim();
  if (block.batch && first && last) {
    return { title: `Steps ${first.step}–${last.step} built`, subtitle: milestone };
  }
  return {
    title: `Step ${first?.step ?? ""} built`,
    subtitle: first?.title ? first.title : milestone,
  };
}

export const KEEP_TAIL = 30;
export const KEEP_TAIL_SLACK = 15;
export const BOTTOM_MARGIN_PX = 60;

/** Whether a scroll at the given position should drop all but the newest messages. */
export function shouldKeepTail(
  count: number,
  distanceFromBottom: number,
  loading: boolean,
): boolean {
  return !loading && distanceFromBottom <= BOTTOM_MARGIN_PX && count > KEEP_TAIL + KEEP_TAIL_SLACK;
}

/** Duration shown in a settled thinking head, e.g. "12s" or "1m 5s". */
export function formatThoughtDuration(ms: number): string {
  return formatWorkedDuration(ms);
}
