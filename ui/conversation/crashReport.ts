// Sending an agent error as a crash report. The platform's crash-report client
// registers itself here; until it does, sending fails and the view says so.

export interface AgentErrorReport {
  kind: "agent_error";
  message: string;
  stack: string;
}

type Reporter = (report: AgentErrorReport) => Promise<void>;

let reporter: Reporter | null = null;

export function setAgentErrorReporter(next: Reporter | null): void {
  reporter = next;
}

export async function sendAgentErrorReport(
  error: string,
  detail: string | undefined,
): Promise<void> {
  if (!reporter) throw new Error("crash reports are not available");
  await reporter({ kind: "agent_error", message: error.slice(0, 200), stack: detail || error });
}
