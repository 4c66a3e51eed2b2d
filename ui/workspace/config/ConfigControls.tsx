// The controls of one config or secrets row. Each keeps the value it last committed and
// saves by itself; typed text is saved 800 ms after the last keystroke, on leaving the field,
// and when the field goes away with a save still pending (the writing view replaces the rows).
import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { TYPING_COMMIT_MS } from "../../platform/configSetStore";
import { saveConfigValue, type ConfigSetKind } from "../../platform/configSync";
import { Icon } from "../../shell/icons";
import {
  isHexColour,
  parseNumber,
  secretToggleOn,
  stepNumber,
  valueText,
  type ConfigRow,
} from "./configModel";

export interface ControlProps {
  kind: ConfigSetKind;
  projectId: string;
  row: ConfigRow;
  /** The value the store holds for this key. */
  value: unknown;
  /** The value's last save failed: the next commit goes out even unchanged. */
  unsaved?: boolean;
}

/**
 * The last committed value, the project the user acted in, and the send. A failed send leaves
 * `failed` set, so the next typed change goes out even when it matches the failed value. When
 * the store's value changes to something other than what was committed, `onStoreChange` runs.
 */
function useCommitter(
  { kind, projectId, row, value, unsaved }: ControlProps,
  onStoreChange: (value: unknown) => void,
) {
  const committed = useRef<unknown>(value);
  const failed = useRef(unsaved === true);
  const target = useRef(projectId);
  const seen = useRef(value);
  useEffect(() => {
    if (value === seen.current) return;
    seen.current = value;
    if (value !== committed.current) {
      committed.current = value;
      failed.current = false;
      onStoreChange(value);
    }
  });
  const send = (next: unknown) => {
    committed.current = next;
    failed.current = false;
    void saveConfigValue(kind, target.current, row.key, next).then((ok) => {
      if (!ok && committed.current === next) failed.current = true;
    });
  };
  /** Marks the user's action as meant for the project shown now. */
  const touch = () => {
    target.current = projectId;
  };
  const differs = (next: unknown) => failed.current || next !== committed.current;
  const last = () => committed.current;
  return { send, touch, differs, last };
}

interface TypedOptions {
  initial: string;
  /** The value to commit for the text, or null when it cannot be committed. */
  toValue: (text: string) => unknown;
  /** Leaving with text that cannot be committed shows this instead. */
  restore?: () => string;
}

/** A text field that commits after a pause in typing, on leaving, and when it unmounts. */
function useTypedField(props: ControlProps, options: TypedOptions) {
  const [text, setText] = useState(options.initial);
  const pending = useRef<string | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const stopTimer = () => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
  };
  const committer = useCommitter(props, () => {
    pending.current = null;
    stopTimer();
    setText(options.initial);
  });
  const flush = () => {
    stopTimer();
    const typed = pending.current;
    pending.current = null;
    if (typed === null) return;
    const next = options.toValue(typed);
    if (next !== null && committer.differs(next)) committer.send(next);
  };
  // The unmount flush must see the latest render's committer and options.
  const latestFlush = useRef(flush);
  useLayoutEffect(() => {
    latestFlush.current = flush;
  });
  useEffect(() => () => latestFlush.current(), []);

  return {
    committer,
    text,
    setText,
    onChange: (next: string) => {
      committer.touch();
      setText(next);
      pending.current = next;
      stopTimer();
      timer.current = setTimeout(() => latestFlush.current(), TYPING_COMMIT_MS);
    },
    onBlur: () => {
      const typed = pending.current ?? text;
      pending.current = typed;
      flush();
      if (options.restore && options.toValue(typed) === null) setText(options.restore());
    },
  };
}

function EyeButton({ shown, onToggle }: { shown: boolean; onToggle: () => void }) {
  return (
    <button
      type="button"
      className="config-eye"
      aria-label={shown ? "Hide value" : "Reveal value"}
      title={shown ? "Hide" : "Reveal"}
      onClick={onToggle}
    >
      <Icon name={shown ? "eye-off" : "eye"} size={14} />
    </button>
  );
}

export function TextControl(props: ControlProps & { trim: boolean; password: boolean }) {
  const { trim, password, row } = props;
  const [shown, setShown] = useState(false);
  const field = useTypedField(props, {
    initial: valueText(props.value),
    toValue: (text) => (trim ? text.trim() : text),
  });
  const input = (
    <input
      className="config-input"
      type={password && !shown ? "password" : "text"}
      aria-label={row.label}
      value={field.text}
      placeholder={password ? "Enter value…" : undefined}
      autoComplete={password ? "new-password" : "off"}
      spellCheck={false}
      onChange={(event) => field.onChange(event.target.value)}
      onBlur={() => {
        field.onBlur();
        if (trim) field.setText((text) => text.trim());
      }}
    />
  );
  if (!password) return input;
  return (
    <span className="config-secret-field">
      {input}
      <EyeButton shown={shown} onToggle={() => setShown((s) => !s)} />
    </span>
  );
}

export function ColourControl(props: ControlProps) {
  const field = useTypedField(props, {
    initial: typeof props.value === "string" ? props.value : "#000000",
    toValue: (text) => text,
  });
  return (
    <span className="config-colour">
      <input
        type="color"
        className="config-swatch"
        aria-label={`${props.row.label} colour`}
        value={isHexColour(field.text) ? field.text.toLowerCase() : "#000000"}
        onChange={(event) => {
          field.committer.touch();
          field.setText(event.target.value);
          field.committer.send(event.target.value);
        }}
      />
      <input
        className="config-input config-input--hex"
        aria-label={props.row.label}
        value={field.text}
        spellCheck={false}
        onChange={(event) => field.onChange(event.target.value)}
        onBlur={field.onBlur}
      />
    </span>
  );
}

export function NumberControl(props: ControlProps) {
  const numberOf = (value: unknown) =>
    typeof value === "number" ? value : parseNumber(valueText(value));
  const field = useTypedField(props, {
    initial: String(numberOf(props.value) ?? 0),
    toValue: parseNumber,
    restore: () => String(numberOf(field.committer.last()) ?? 0),
  });
  const step = (delta: number) => {
    field.committer.touch();
    const base = parseNumber(field.text) ?? numberOf(field.committer.last()) ?? 0;
    const next = stepNumber(base, delta);
    field.setText(String(next));
    field.committer.send(next);
  };
  return (
    <span className="config-number">
      <button
        type="button"
        className="config-step"
        aria-label={`Decrease ${props.row.label}`}
        onClick={() => step(-1)}
      >
        −
      </button>
      <input
        className="config-input config-input--number"
        aria-label={props.row.label}
        inputMode="decimal"
        value={field.text}
        spellCheck={false}
        onChange={(event) => field.onChange(event.target.value)}
        onBlur={field.onBlur}
      />
      <button
        type="button"
        className="config-step"
        aria-label={`Increase ${props.row.label}`}
        onClick={() => step(1)}
      >
        +
      </button>
    </span>
  );
}

export function ToggleControl(props: ControlProps) {
  const isOn = (value: unknown) =>
    props.kind === "secrets" ? secretToggleOn(value) : value === true || value === "true";
  const [on, setOn] = useState(isOn(props.value));
  const committer = useCommitter(props, (value) => setOn(isOn(value)));
  return (
    <button
      type="button"
      role="switch"
      aria-checked={on}
      aria-label={props.row.label}
      className={`config-switch${on ? " is-on" : ""}`}
      onClick={() => {
        committer.touch();
        setOn(!on);
        committer.send(!on);
      }}
    >
      <span className="config-switch__track" aria-hidden="true">
        <span className="config-switch__thumb" />
      </span>
      <span className="config-switch__label">{on ? "ON" : "OFF"}</span>
    </button>
  );
}

export function DropdownControl(props: ControlProps) {
  const [choice, setChoice] = useState(valueText(props.value));
  const committer = useCommitter(props, (value) => setChoice(valueText(value)));
  const options = props.row.options.includes(choice)
    ? props.row.options
    : [choice, ...props.row.options];
  return (
    <select
      className="config-select"
      aria-label={props.row.label}
      value={choice}
      onChange={(event) => {
        committer.touch();
        setChoice(event.target.value);
        committer.send(event.target.value);
      }}
    >
      {options.map((option) => (
        <option key={option} value={option}>
          {option === "" ? "—" : option}
        </option>
      ))}
    </select>
  );
}

/** A provisioned secret: read-only, masked while hidden. */
export function ProvisionedValue({ row, value }: { row: ConfigRow; value: unknown }) {
  const [shown, setShown] = useState(false);
  const text = valueText(value);
  let shownText: ReactNode = text;
  if (text === "") shownText = <span className="config-muted">Not set yet</span>;
  else if (row.secret && !shown) shownText = "••••••••••••••••";
  return (
    <span className="config-provisioned">
      <span className="config-provisioned__value" title={row.secret && !shown ? undefined : text}>
        {shownText}
      </span>
      {row.secret && text !== "" && (
        <EyeButton shown={shown} onToggle={() => setShown((s) => !s)} />
      )}
    </span>
  );
}
