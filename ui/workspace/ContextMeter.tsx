// How full an agent's context is before it compacts: the main agent's under
// the chat input, the developer's under the right sidebar while it runs.
import { usePreferenceStore } from "../shell/preferenceStore";
import { useContextFillStore } from "./contextFillStore";
import { useDevStore } from "./devStore";
import { contextFill } from "./lifecycleModel";
import "./lifecycle.css";

function MeterBar({
  label,
  agentName,
  tokens,
  budget,
  testId,
}: {
  label: string;
  agentName: string;
  tokens: number;
  budget: number;
  testId: string;
}) {
  const { percent, level } = contextFill(tokens, budget);
  const digits = new Intl.NumberFormat();
  return (
    <div
      className={`context-meter is-${level}`}
      data-testid={testId}
      title={`${agentName} context: ${digits.format(tokens)} / ${digits.format(budget)} tokens — compacts at 100%`}
    >
      <span className="context-meter__label">{label}</span>
      <span className="context-meter__bar">
        <span className="context-meter__fill" style={{ width: `${percent}%` }} />
      </span>
      <span className="context-meter__value">{percent}%</span>
    </div>
  );
}

export function DevContextMeter() {
  const on = usePreferenceStore((s) => s.showContextMeter);
  const running = useDevStore((s) => s.devAgentRunning);
  const tokens = useContextFillStore((s) => s.devTokens);
  const budget = useContextFillStore((s) => s.devBudget);
  if (!on || !running || budget <= 0 || tokens <= 0) return null;
  return (
    <MeterBar
      label="Dev context"
      agentName="Dev agent"
      tokens={tokens}
      budget={budget}
      testId="context-meter"
    />
  );
}

export function MainContextMeter() {
  const on = usePreferenceStore((s) => s.showContextMeter);
  const tokens = useContextFillStore((s) => s.tokens);
  const budget = useContextFillStore((s) => s.budget);
  if (!on || budget <= 0 || tokens <= 0) return null;
  return (
    <MeterBar
      label="Main context"
      agentName="Main agent"
      tokens={tokens}
      budget={budget}
      testId="main-context-meter"
    />
  );
}
