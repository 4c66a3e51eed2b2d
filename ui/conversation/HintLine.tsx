import { useEffect, useState } from "react";
import { HINT_INNER_ROTATION_MS, HINT_ROTATION_MS, HINTS } from "./hints";

/** The rotating shortcut tip under the chat input. */
export function HintLine() {
  const [{ index, inner }, setShown] = useState({ index: 0, inner: 0 });

  useEffect(() => {
    const outer = setInterval(
      () => setShown(({ index: i }) => ({ index: (i + 1) % HINTS.length, inner: 0 })),
      HINT_ROTATION_MS,
    );
    return () => clearInterval(outer);
  }, []);

  // Each tip's alternatives get their full time from the moment the tip appears.
  const count = HINTS[index]?.alternatives.length ?? 1;
  useEffect(() => {
    if (count < 2) return;
    const alt = setInterval(
      () => setShown((shown) => ({ ...shown, inner: (shown.inner + 1) % count })),
      HINT_INNER_ROTATION_MS,
    );
    return () => clearInterval(alt);
  }, [index, count]);

  const hint = HINTS[index] ?? HINTS[0];
  if (hint === undefined) return null;
  const text = hint.alternatives[inner % hint.alternatives.length] ?? "";
  return (
    <div className="chat-hint" aria-hidden="true" data-testid="chat-hint">
      <kbd>{hint.key}</kbd> <span>{text}</span>
    </div>
  );
}
