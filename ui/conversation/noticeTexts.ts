// Texts of the notices that follow the messages: background agents, testing, deployment.
import type { TestingAgent } from "../workspace/testAgents";
import { cutText } from "./statusText";

export function waitingText(count: number): string {
  return `Waiting for ${count} background agent${count === 1 ? "" : "s"} to finish…`;
}

export interface NoticeLine {
  text: string;
  tooltip: string;
}

export interface TestingNoticeTexts {
  failed: NoticeLine | null;
  retrying: NoticeLine | null;
  /** The paused line, or the running line when not paused. */
  status: NoticeLine & { paused: boolean };
}

/** What the chat says about a test session; null when none is running or paused. */
export function testingNotice(session: {
  active: boolean;
  paused: boolean;
  pausedReason: string | null;
  agents: TestingAgent[];
}): TestingNoticeTexts | null {
  if (!session.active && !session.paused) return null;
  const failed = session.agents.filter((a) => a.status === "failed");
  const retrying = session.agents.filter((a) => a.retry !== undefined);
  const firstFailed = failed[0];
  const firstRetry = retrying[0];
  let status: TestingNoticeTexts["status"];
  if (session.paused) {
    const reason = session.pausedReason?.trim() || "a testing agent stopped";
    status = {
      paused: true,
      text: `Testing paused: ${cutText(reason.replace(/\s+/g, " "), 60)}`,
      tooltip: reason,
    };
  } else {
    const count = session.agents.length;
    const text =
      count === 0
        ? "The developer is testing your app…"
        : `${count} testing agent${count === 1 ? " is" : "s are"} testing your app…`;
    status = { paused: false, text, tooltip: "" };
  }
  return {
    failed: firstFailed
      ? {
          text:
            failed.length === 1
              ? `${firstFailed.name} hit an error: ${cutText((firstFailed.failReason || "unknown error").trim(), 80)}`
              : `${failed.length} testing agents hit an error`,
          tooltip: failed.map((a) => `${a.name}: ${a.failReason || "unknown error"}`).join("\n"),
        }
      : null,
    retrying:
      firstRetry?.retry !== undefined
        ? {
            text:
              retrying.length === 1
                ? `${firstRetry.name} is retrying (attempt ${firstRetry.retry.attempt}/${firstRetry.retry.maxRetries}): ${cutText(firstRetry.retry.error, 80)}`
                : `${retrying.length} testing agents are retrying`,
            tooltip: retrying
              .map((a) =>
                a.retry
                  ? `${a.name}: attempt ${a.retry.attempt}/${a.retry.maxRetries} — ${a.retry.error}`
                  : "",
              )
              .join("\n"),
          }
        : null,
    status,
  };
}

/** A deployed address as the card shows it: without its scheme. */
export function shownUrl(url: string): string {
  return url.replace(/^https?:\/\//i, "");
}
