// Sending an agent error as a crash report. The crash reporter registers itself
// here when the main window starts; until it does, sending fails and the view says so.

export interface AgentErrorReport {
  kind: "agent_error";
  message: string;
  stack: string;
}

/** "sent", or "queued" when it waits in storage for a sign-in or a reachable platform. */
export type ReportOutcome = "sent" | "queued";

type Reporter = (report: AgentErrorReport) => Promise<ReportOutcome>;

let reporter: Reporter | null = null;

export function setAgentErrorReporter(next: Reporter | null): void {
  reporter = next;
}

export async function sendAgentErrorReport(
  error: string,
  detail: string | undefined,
): Promise<ReportOutcome> {
  if (!reporter) throw new Error("crash reports are not available");
  return reporter({ kind: "agent_error", message: error.slice(0, 200), stack: detail || error });
}
