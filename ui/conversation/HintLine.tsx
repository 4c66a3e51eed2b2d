import { useEffect, useState } from "react";
import { HINT_INNER_ROTATION_MS, HINT_ROTATION_MS, HINTS } from "./hints";

/** The rotating shortcut tip under the chat input. */
export function HintLine() {
  const [index, setIndex] = useState(0);
  const [inner, setInner] = useState(0);

  useEffect(() => {
    const outer = setInterval(() => {
      setIndex((i) => (i + 1) % HINTS.length);
      setInner(0);
    }, HINT_ROTATION_MS);
    const alt = setInterval(() => setInner((i) => i + 1), HINT_INNER_ROTATION_MS);
    return () => {
      clearInterval(outer);
      clearInterval(alt);
    };
  }, []);

  const hint = HINTS[index] ?? HINTS[0];
  if (hint === undefined) return null;
  const text = hint.alternatives[inner % hint.alternatives.length] ?? "";
  return (
    <div className="chat-hint" aria-hidden="true" data-testid="chat-hint">
      <kbd>{hint.key}</kbd> <span>{text}</span>
    </div>
  );
}
