// A number that rolls: when it changes, the old value rolls out as the new one rolls in.
import { useEffect, useRef, useState } from "react";

export const ROLL_MS = 380;

export function Odometer({ value }: { value: number }) {
  const [rolling, setRolling] = useState<{ from: number; to: number; up: boolean } | null>(null);
  const last = useRef(value);
  useEffect(() => {
    if (last.current === value) return;
    setRolling({ from: last.current, to: value, up: value > last.current });
    last.current = value;
    const timer = setTimeout(() => setRolling(null), ROLL_MS);
    return () => clearTimeout(timer);
  }, [value]);
  if (!rolling || rolling.to !== value) return <span className="odometer">{value}</span>;
  return (
    <span className={`odometer is-rolling${rolling.up ? " up" : " down"}`} aria-label={`${value}`}>
      <span className="odometer__old" aria-hidden="true">
        {rolling.from}
      </span>
      <span className="odometer__new" aria-hidden="true">
        {value}
      </span>
    </span>
  );
}
