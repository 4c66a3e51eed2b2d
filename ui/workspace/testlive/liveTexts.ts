// What the live test window says: titles, banners, the end of a session, quality presets.
import type { TestingAgent } from "../testAgents";

const cut = (text: string, limit: number) =>
  text.length > limit ? `${text.slice(0, limit)}…` : text;

const END_RULES: [string[], string][] = [
  [["consensus", "agree"], "Testing complete."],
  [["dev_end", "dev end"], "Testing ended — the developer moved on."],
  [["kill", "stop"], "Testing stopped."],
  [["ceiling", "round"], "Testing ended — it reached the round limit."],
  [["auth", "deauth"], "Testing stopped — you were signed out."],
  [["block"], "Testing stopped."],
  [["error"], "Testing ended early — something went wrong."],
];

export function endText(reason: string): string {
  const lower = reason.toLowerCase();
  return (
    END_RULES.find(([words]) => words.some((w) => lower.includes(w)))?.[1] ?? "Testing complete."
  );
}

/** "Step 3 · Title", "Steps 2, 3 · Title", or whichever part exists. */
export function sessionSubtitle(stepNumbers: number[], stepTitle: string): string {
  let steps = "";
  if (stepNumbers.length === 1) steps = `Step ${stepNumbers[0]}`;
  else if (stepNumbers.length > 1) steps = `Steps ${stepNumbers.join(", ")}`;
  // A session's own title is often just its step part again ("Step 3"): said once.
  const title = stepTitle === steps ? "" : stepTitle;
  return [steps, title].filter((part) => part !== "").join(" · ");
}

export function pausedText(reason: string | null): string {
  const text = (reason?.trim() || "a testing agent stopped").replace(/\s+/g, " ");
  return `Testing paused: ${cut(text, 60)}`;
}

export interface AgentBanner {
  id: string;
  kind: "failed" | "retrying";
  text: string;
  tooltip: string;
}

export function agentBanners(agents: TestingAgent[]): AgentBanner[] {
  const banners: AgentBanner[] = [];
  for (const agent of agents) {
    if (agent.status === "failed") {
      const head = `${agent.name} hit an error: `;
      const reason = agent.failReason || "unknown error";
      banners.push({
        id: agent.id,
        kind: "failed",
        text: head + cut(reason, 120),
        tooltip: head + reason,
      });
    }
  }
  for (const agent of agents) {
    if (agent.retry) {
      const { attempt, maxRetries, error } = agent.retry;
      const head = `${agent.name} is retrying (attempt ${attempt}/${maxRetries}): `;
      banners.push({
        id: agent.id,
        kind: "retrying",
        text: head + cut(error, 120),
        tooltip: head + error,
      });
    }
  }
  return banners;
}

/** The developer tests the app itself when the session has no testing agents. */
export const DEVELOPER_TILE: TestingAgent = { id: "dev", name: "Developer", status: "idle" };

export const isDeveloper = (name: string) => name === "dev" || name === "Developer";

export const AGENT_COLOURS = 8;

/** The colour slot of a chat sender: "dev" for the developer, else its place in the list. */
export function senderColour(from: string, agents: TestingAgent[]): string {
  if (isDeveloper(from)) return "dev";
  const index = agents.findIndex((a) => a.name === from || a.id === from);
  return String((index < 0 ? 0 : index) % AGENT_COLOURS);
}

export type QualityPreset = "low" | "standard" | "high";

export const QUALITY_PRESETS: { value: QualityPreset; label: string; hint: string }[] = [
  { value: "low", label: "Low", hint: "Softer picture, lightest on your computer" },
  { value: "standard", label: "Standard", hint: "Sharp at normal window size" },
  { value: "high", label: "High", hint: "Crispest picture, heaviest while watching" },
];

export const readPreset = (stored: string | null): QualityPreset =>
  stored === "low" || stored === "high" ? stored : "standard";
