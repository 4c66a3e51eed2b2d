// Texts of the agent status line under the messages.
import type { AgentRetry } from "./conversationStoreFactory";

export function cutText(text: string, limit: number): string {
  return text.length > limit ? `${text.slice(0, limit)}…` : text;
}

export function retryErrorText(retry: AgentRetry, compact: boolean): string {
  const text = retry.detail || retry.error || "connection lost";
  return cutText(text, compact ? 54 : 80);
}

export function retrySecondsLeft(retry: { at: number; delayMs: number }, now: number): number {
  return Math.max(0, Math.ceil((retry.at + retry.delayMs - now) / 1000));
}
