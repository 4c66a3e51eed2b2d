// The developer agent's retry line, with a countdown to the next attempt.
import { Icon } from "../../shell/icons";
import type { RetryState } from "../devStore";
import { useNow } from "./frameHooks";

export function RetryLine({ retry }: { retry: RetryState }) {
  const now = useNow(true);
  const left = Math.max(0, Math.ceil((retry.at + retry.delayMs - now) / 1000));
  const text = retry.detail || retry.error || "connection lost";
  return (
    <span className="dev-status-line is-retry" title={text}>
      <Icon name="refresh-cw" size={12} />
      <span className="dev-status-line__agent">DEVELOPER AGENT</span>
      <span className="dev-status-line__text">{text}</span>
      <span className="dev-status-line__meta">
        Attempt {retry.attempt}/{retry.maxRetries}
        {left > 0 && ` · ${left}s`}
      </span>
    </span>
  );
}
