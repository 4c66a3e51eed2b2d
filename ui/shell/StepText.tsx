// A status line whose text cross-fades: the old text leaves while the new one enters.
import { useEffect, useState } from "react";

export const STEP_TEXT_FADE_MS = 200;

export function StepText({ text }: { text: string }) {
  const [lines, setLines] = useState<{ shown: string; leaving: string | null }>({
    shown: text,
    leaving: null,
  });
  if (lines.shown !== text) setLines({ shown: text, leaving: lines.shown });
  useEffect(() => {
    if (lines.leaving === null) return;
    const timer = setTimeout(
      () => setLines((current) => ({ ...current, leaving: null })),
      STEP_TEXT_FADE_MS,
    );
    return () => clearTimeout(timer);
  }, [lines.leaving]);
  return (
    <div className="step-text" data-testid="step-text">
      {lines.leaving !== null && (
        <span key={`leaving-${lines.leaving}`} className="step-text__line is-leaving" aria-hidden>
          {lines.leaving}
        </span>
      )}
      <span key={lines.shown} className="step-text__line is-entering">
        {lines.shown}
      </span>
    </div>
  );
}
