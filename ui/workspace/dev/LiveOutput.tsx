// Live command output as an element the page only appends to (see liveOutput).
import { useLayoutEffect, useRef } from "react";
import { LiveOutputView, type OutputStyle } from "./liveOutput";
import "./dev.css";

/**
 * Characters of output kept on screen by default: about 500 lines of scrollback. Output can
 * arrive at megabytes a second; drawing more than this each frame would cost more than a frame
 * has.
 */
export const LIVE_OUTPUT_KEEP = 32_000;

export function LiveOutput({
  output,
  total,
  follow,
  outputStyle,
  className,
  keep = LIVE_OUTPUT_KEEP,
}: {
  output: string;
  /** Every character printed so far, also those dropped from the front of `output`. */
  total: number | undefined;
  /** Keeps the element scrolled to its end. */
  follow: boolean;
  outputStyle: OutputStyle;
  className: string;
  /** Characters kept on screen. */
  keep?: number;
}) {
  const ref = useRef<HTMLPreElement>(null);
  const view = useRef<LiveOutputView | null>(null);
  useLayoutEffect(() => {
    const element = ref.current;
    if (!element) return;
    if (view.current?.root !== element) {
      view.current = new LiveOutputView(element, outputStyle, keep);
    }
    view.current.update(output, total);
    if (follow) element.scrollTop = element.scrollHeight;
  }, [output, total, follow, outputStyle, keep]);
  return <pre className={className} ref={ref} />;
}
