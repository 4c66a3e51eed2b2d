import type { CSSProperties } from "react";
import { DRAG_REGION_ATTRIBUTE } from "./dragRegion";
import "./wordmark.css";

export interface WordmarkProps {
  /** Font size in px. */
  size?: number;
  color?: string;
  /** Sweeps a light stripe across the letters on hover. */
  interactive?: boolean;
  dragRegion?: boolean;
  className?: string;
}

/** The product name; the first letter is a drawn glyph, the rest is text. */
export function Wordmark({ size = 12, color, interactive, dragRegion, className }: WordmarkProps) {
  const classes = ["wordmark"];
  if (interactive) classes.push("wordmark--interactive");
  if (className) classes.push(className);
  const style = {
    fontSize: size,
    "--wordmark-color": color ?? "var(--color-primary)",
  } as CSSProperties;
  const drag = dragRegion ? { [DRAG_REGION_ATTRIBUTE]: "" } : {};
  return (
    <span className={classes.join(" ")} style={style} role="img" aria-label="NORB" {...drag}>
      <span className="wordmark__initial" aria-hidden {...drag} />
      <span className="wordmark__rest" aria-hidden {...drag}>
        ORB
      </span>
    </span>
  );
}
