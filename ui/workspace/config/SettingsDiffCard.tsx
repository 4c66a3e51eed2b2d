// The chat card for an agent's change to the project's config or secrets.
import { Icon } from "../../shell/icons";
import { DIFF_MARK, diffCardModel, diffTypeName, diffValues, type DiffOp } from "./settingsDiff";
import "./config.css";

export interface SettingsDiffCardProps {
  kind: "config" | "secrets";
  agent?: string;
  diff: unknown;
}

const COUNT_ORDER: DiffOp[] = ["add", "change", "remove"];

export function SettingsDiffCard({ kind, agent, diff }: SettingsDiffCardProps) {
  const model = diffCardModel(diff);
  if (!model) return null;
  const colour = `var(--color-agent-${agent ?? "dev"}, var(--color-primary))`;
  return (
    <div
      className={`settings-diff-card settings-diff-card--${kind}`}
      style={{ ["--diff-agent" as string]: colour }}
      data-agent={agent}
    >
      <div className="settings-diff-card__head">
        <Icon name={kind === "config" ? "pencil" : "lock"} size={13} />
        <span className="settings-diff-card__title">
          {kind === "config" ? "Updated project config" : "Updated secrets"}
        </span>
        <span className="settings-diff-card__counts">
          {COUNT_ORDER.filter((op) => model.counts[op] > 0).map((op) => (
            <span key={op} className={`settings-diff-count is-${op}`}>
              {DIFF_MARK[op]}
              {model.counts[op]}
            </span>
          ))}
        </span>
      </div>
      <ul className="settings-diff-card__rows">
        {model.items.map((item, index) => {
          const values = diffValues(item);
          return (
            <li
              key={`${item.op}:${item.key}:${index}`}
              className={`settings-diff-row is-${item.op}`}
            >
              <span className="settings-diff-row__mark">{DIFF_MARK[item.op]}</span>
              <span className="settings-diff-row__label">
                {item.secret && <Icon name="lock" size={10} />}
                {item.label}
              </span>
              <span className="settings-diff-row__type">{diffTypeName(item)}</span>
              <span className="settings-diff-row__value">
                {values.length === 2 ? (
                  <>
                    <span className="is-old">{values[0]}</span>
                    <span className="settings-diff-row__arrow">→</span>
                    <span>{values[1]}</span>
                  </>
                ) : (
                  values[0]
                )}
              </span>
            </li>
          );
        })}
      </ul>
    </div>
  );
}
