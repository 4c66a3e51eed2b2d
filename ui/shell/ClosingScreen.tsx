// The screen between the user's Close and the window's end: a guard while an agent
// works, then the saving steps with a shrinking wordmark, then the update hand-off.
import { useEffect, useRef, useState } from "react";
import { useDraftStore } from "../conversation/draftStore";
import { useClosingStore } from "./closingStore";
import {
  agentWorking,
  CLOSING_STEPS,
  closingProgress,
  runClosingSequence,
} from "./closingSequence";
import { StepText } from "./StepText";
import { handOverUpdate } from "./updateHandoff";
import { useUpdateStore } from "./updateStore";
import { closeMainWindow } from "./windowClose";
import { WordmarkMeter } from "./WordmarkMeter";
import "./closingScreen.css";

async function finishClosing(): Promise<void> {
  await handOverUpdate(useUpdateStore.getState());
  closeMainWindow();
}

function GuardView({ onCloseAnyway }: { onCloseAnyway: () => void }) {
  const stay = useClosingStore((state) => state.cancelClosing);
  return (
    <div className="closing-screen__body" role="alertdialog" aria-labelledby="closing-guard-title">
      <WordmarkMeter progress={100} color="var(--color-error)" allDots />
      <h2 id="closing-guard-title" className="closing-screen__title">
        Agent running
      </h2>
      <p className="closing-screen__text">
        An agent is still working on this project. Closing now will stop it mid-task.
      </p>
      <div className="closing-screen__actions">
        <button type="button" className="closing-screen__button is-danger" onClick={onCloseAnyway}>
          Close Anyway
        </button>
        <button
          type="button"
          className="closing-screen__button is-primary"
          onClick={stay}
          autoFocus
        >
          Stay in NORB
        </button>
      </div>
    </div>
  );
}

function SavingView({ onFade }: { onFade: () => void }) {
  const [step, setStep] = useState(0);
  const [progress, setProgress] = useState(100);
  const fade = useRef(onFade);
  useEffect(() => {
    const started = performance.now();
    let frame = 0;
    const tick = () => {
      const p = closingProgress(performance.now() - started);
      setProgress(p);
      if (p > 0) frame = requestAnimationFrame(tick);
    };
    frame = requestAnimationFrame(tick);
    const cancel = runClosingSequence({
      showStep: setStep,
      flushDrafts: () => useDraftStore.getState().flush(),
      fadeOut: () => fade.current(),
      finish: () => void finishClosing(),
    });
    return () => {
      cancelAnimationFrame(frame);
      cancel();
    };
  }, []);
  return (
    <div className="closing-screen__body" aria-live="polite">
      <WordmarkMeter progress={progress} />
      <StepText text={CLOSING_STEPS[step]?.text ?? ""} />
    </div>
  );
}

/** Shown while ClosingStore says the window is closing. */
export function ClosingScreen() {
  // Decided once, when the screen appears: a run that starts later is not asked about.
  const [view, setView] = useState<"guard" | "saving">(() => (agentWorking() ? "guard" : "saving"));
  const [fading, setFading] = useState(false);
  const screen = useRef<HTMLDivElement>(null);
  // Focus leaves whatever was open beneath (a field would still take typing) and goes back to
  // it when the user stays.
  const [returnTo] = useState(() =>
    document.activeElement instanceof HTMLElement ? document.activeElement : null,
  );
  useEffect(() => {
    if (!screen.current?.contains(document.activeElement)) screen.current?.focus();
    return () => {
      if (returnTo?.isConnected) returnTo.focus();
    };
  }, [returnTo]);
  return (
    <div
      ref={screen}
      className={`closing-screen${fading ? " is-fading" : ""}`}
      data-testid="closing-screen"
      data-view={view}
      tabIndex={-1}
    >
      {view === "guard" ? (
        <GuardView onCloseAnyway={() => setView("saving")} />
      ) : (
        <SavingView onFade={() => setFading(true)} />
      )}
    </div>
  );
}

/** Mounts the closing screen for as long as the window is closing. */
export function ClosingScreenRoot() {
  const closing = useClosingStore((state) => state.closing);
  return closing ? <ClosingScreen /> : null;
}
