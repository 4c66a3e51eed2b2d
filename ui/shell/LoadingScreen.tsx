// The start-up screen: the wordmark fills in while the UI comes up and waits for the Engine
// link. With a `progress` number it is a plain progress screen (the rewind overlay's).
import { useEffect, useRef, useState, type ReactNode } from "react";
import { useConnectionStore } from "../engine/connectionStore";
import {
  ALL_DONE_MS,
  CALLBACK_MS,
  DONE_MS,
  DOTS,
  STAGES,
  TEXT_FADE_MS,
  clampProgress,
  litDots,
  stageAt,
  startupProgress,
} from "./loadingTimeline";
import { TitleBar } from "./TitleBar";
import { Wordmark } from "./Wordmark";
import "./loadingScreen.css";

export interface LoadingScreenProps {
  onDone?: () => void;
  /** Progress mode: no timeline and no status texts, a bar instead. */
  progress?: number;
  /** Drawn under the bar (the rewind overlay's error). */
  children?: ReactNode;
}

type Phase = "running" | "all-done" | "done";

/** The status line: the old text leaves while the new one enters. */
function StatusLine({ stage }: { stage: number }) {
  const [leaving, setLeaving] = useState<number | null>(null);
  const shown = useRef(stage);
  useEffect(() => {
    if (shown.current === stage) return;
    setLeaving(shown.current);
    shown.current = stage;
    const timer = setTimeout(() => setLeaving(null), TEXT_FADE_MS);
    return () => clearTimeout(timer);
  }, [stage]);
  return (
    <div className="loading-screen__status" role="status">
      {leaving !== null && (
        <span key={`out-${leaving}`} className="loading-screen__text is-leaving" aria-hidden>
          {STAGES[leaving]?.text}
        </span>
      )}
      <span key={`in-${stage}`} className="loading-screen__text is-entering">
        {STAGES[stage]?.text}
      </span>
    </div>
  );
}

/** Runs the start-up timeline; returns the progress and the finishing phase. */
function useStartupTimeline(enabled: boolean, onDone: (() => void) | undefined) {
  const [progress, setProgress] = useState(0);
  const [phase, setPhase] = useState<Phase>("running");
  const doneRef = useRef(onDone);
  useEffect(() => {
    doneRef.current = onDone;
  }, [onDone]);
  useEffect(() => {
    if (!enabled) return;
    const start = performance.now();
    let linkOpenAt: number | null = useConnectionStore.getState().connected ? 0 : null;
    const stopWatching = useConnectionStore.subscribe((state) => {
      if (state.connected && linkOpenAt === null) linkOpenAt = performance.now() - start;
    });
    const timers: ReturnType<typeof setTimeout>[] = [];
    const later = (ms: number, run: () => void) => timers.push(setTimeout(run, ms));
    let frame = 0;
    const tick = () => {
      const p = startupProgress(performance.now() - start, linkOpenAt);
      setProgress(p);
      if (p < 100) {
        frame = requestAnimationFrame(tick);
        return;
      }
      stopWatching();
      later(ALL_DONE_MS, () => {
        setPhase("all-done");
        later(DONE_MS, () => {
          setPhase("done");
          later(CALLBACK_MS, () => doneRef.current?.());
        });
      });
    };
    frame = requestAnimationFrame(tick);
    return () => {
      cancelAnimationFrame(frame);
      stopWatching();
      for (const timer of timers) clearTimeout(timer);
    };
  }, [enabled]);
  return { progress, phase };
}

export function LoadingScreen({ onDone, progress, children }: LoadingScreenProps) {
  const progressMode = progress !== undefined;
  const timeline = useStartupTimeline(!progressMode, onDone);
  const p = progressMode ? clampProgress(progress) : timeline.progress;
  const phase = progressMode ? "running" : timeline.phase;
  // The timeline's progress only rises, so its stage only moves forward.
  const stage = stageAt(p);
  const lit = litDots(p);
  const classes = ["loading-screen", `is-${phase}`];
  if (progressMode) classes.push("is-progress");
  return (
    <div
      className={classes.join(" ")}
      data-testid="loading-screen"
      data-progress={Math.round(p)}
      // Fading out, it no longer covers the program: the program is what is read.
      aria-hidden={phase === "done" ? true : undefined}
    >
      {/* Without this the screen would cover the title bar for as long as the link stays shut. */}
      <TitleBar variant="secondary" />
      <div className="loading-screen__center">
        <div className="loading-screen__mark">
          <Wordmark size={84} color="var(--color-wordmark-track)" />
          <span className="loading-screen__fill" style={{ width: `${p}%` }} aria-hidden>
            <Wordmark size={84} />
          </span>
        </div>
        <div className="loading-screen__dots" aria-hidden>
          {Array.from({ length: DOTS }, (_, i) => (
            <span
              key={i}
              className={i < lit ? "loading-screen__dot is-lit" : "loading-screen__dot"}
            />
          ))}
        </div>
        {progressMode ? (
          <div
            className="loading-screen__bar"
            role="progressbar"
            aria-valuemin={0}
            aria-valuemax={100}
            aria-valuenow={Math.round(p)}
          >
            <span style={{ width: `${Math.max(4, Math.min(100, p))}%` }} />
          </div>
        ) : (
          <StatusLine stage={stage} />
        )}
        {children}
      </div>
    </div>
  );
}
