// The developer agent's retry line, with a countdown to the next attempt.
import { StatusLine } from "../../conversation/AgentStatusLine";
import type { RetryState } from "../devStore";

export function RetryLine({ retry }: { retry: RetryState }) {
  return (
    <StatusLine
      look="dock"
      level="retry"
      label="DEVELOPER AGENT"
      text={retry.detail || retry.error || "connection lost"}
      error={retry.error || "connection lost"}
      detail={retry.detail}
      retry={retry}
    />
  );
}

/** The developer agent's paused line. */
export function PausedLine({ level, text }: { level: "retry" | "dead"; text: string }) {
  return <StatusLine look="dock" level={level} label="DEVELOPER AGENT" text={text} error={text} />;
}
