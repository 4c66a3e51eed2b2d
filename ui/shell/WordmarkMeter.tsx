// The large wordmark used as a progress meter: a grey wordmark with the coloured
// one stacked over it, cut to the left `progress` percent, and four dots below. The
// cut is a box that hides its overflow: it redraws every frame without compositing.
import { Wordmark } from "./Wordmark";
import "./wordmarkMeter.css";

export const METER_DOTS = 4;
export const METER_GREY = "#2a2a35";

/** How many of the dots are lit at `progress` percent. */
export function litDots(progress: number): number {
  return Math.min(METER_DOTS, Math.floor((progress / 100) * METER_DOTS));
}

export interface WordmarkMeterProps {
  progress: number;
  color?: string;
  /** Every dot lit in `color`, whatever the progress (the closing guard's red dots). */
  allDots?: boolean;
  className?: string;
}

export function WordmarkMeter({ progress, color, allDots, className }: WordmarkMeterProps) {
  const p = Math.max(0, Math.min(100, progress));
  const lit = allDots ? METER_DOTS : litDots(p);
  const fill = color ?? "var(--color-primary)";
  return (
    <div className={`wordmark-meter${className ? ` ${className}` : ""}`}>
      <div className="wordmark-meter__marks" data-progress={Math.round(p)}>
        <Wordmark size={84} color={allDots ? fill : METER_GREY} />
        {!allDots && (
          <span className="wordmark-meter__fill" style={{ width: `${p}%` }}>
            <Wordmark size={84} color={fill} />
          </span>
        )}
      </div>
      <div className="wordmark-meter__dots" aria-hidden>
        {Array.from({ length: METER_DOTS }, (_, i) => (
          <span
            key={i}
            className={`wordmark-meter__dot${i < lit ? " is-lit" : ""}`}
            style={i < lit ? { background: fill, boxShadow: `0 0 8px ${fill}` } : undefined}
          />
        ))}
      </div>
    </div>
  );
}
