import type { ReactNode } from "react";

interface SwitchRowProps {
  label: string;
  description: string;
  checked: boolean;
  onChange: (on: boolean) => void;
  disabled?: boolean;
  nested?: boolean;
}

/** A labelled on/off switch with its description. */
export function SwitchRow({
  label,
  description,
  checked,
  onChange,
  disabled,
  nested,
}: SwitchRowProps) {
  return (
    <label
      className={`settings-switch-row${nested ? " is-nested" : ""}${disabled ? " is-disabled" : ""}`}
    >
      <span className="settings-switch-row__text">
        <span className="settings-switch-row__label">{label}</span>
        <span className="settings-switch-row__description">{description}</span>
      </span>
      <input
        type="checkbox"
        role="switch"
        className="settings-switch"
        aria-label={label}
        checked={checked}
        disabled={disabled}
        onChange={(event) => onChange(event.target.checked)}
      />
    </label>
  );
}

export function SettingsBlock({
  title,
  description,
  children,
}: {
  title: string;
  description?: string;
  children: ReactNode;
}) {
  return (
    <section className="settings-block">
      <h3 className="settings-block__title">{title}</h3>
      {description && <p className="settings-block__description">{description}</p>}
      {children}
    </section>
  );
}
