// Offers to send a crash report: after the last run ended uncleanly, and when the
// Engine link has been lost for a while. Each hides shortly after its report went.
import { useEffect, useRef, useState } from "react";
import {
  buildCrashBundle,
  sendCrashReport,
  uncleanShutdownChecked,
  type CrashKind,
} from "../platform/crashReporter";
import { installEngineDownWatch, PROMPT_DONE_MS, useCrashPromptStore } from "./crashPromptStore";
import { Icon } from "./icons";
import "./crashReport.css";

type SendState = "idle" | "sending" | "sent" | "queued";

const SEND_LABELS: Record<SendState, string> = {
  idle: "Send report",
  sending: "Sending…",
  sent: "Sent ✓",
  queued: "Queued ✓",
};

interface PromptProps {
  kind: CrashKind;
  text: string;
  onDismiss: () => void;
  /** After the report went (or was queued) and the confirmation has been read. */
  onDone: () => void;
}

function CrashPrompt({ kind, text, onDismiss, onDone }: PromptProps) {
  const [state, setState] = useState<SendState>("idle");
  const done = useRef(onDone);
  useEffect(() => {
    done.current = onDone;
  }, [onDone]);
  useEffect(() => {
    if (state !== "sent" && state !== "queued") return;
    const timer = setTimeout(() => done.current(), PROMPT_DONE_MS);
    return () => clearTimeout(timer);
  }, [state]);
  const send = () => {
    setState("sending");
    buildCrashBundle(kind)
      .then(sendCrashReport)
      .then(setState, (error: unknown) => {
        console.warn("[crash] report failed:", error);
        setState("idle");
      });
  };
  return (
    <div className="crash-prompt" role="alert" data-kind={kind}>
      <Icon name="alert-triangle" size={16} className="crash-prompt__icon" />
      <p className="crash-prompt__text">{text}</p>
      <div className="crash-prompt__actions">
        <button type="button" className="crash-prompt__dismiss" onClick={onDismiss}>
          Dismiss
        </button>
        <button
          type="button"
          className="crash-prompt__send"
          disabled={state !== "idle"}
          onClick={send}
        >
          {SEND_LABELS[state]}
        </button>
      </div>
    </div>
  );
}

export function CrashPrompts() {
  const unclean = useCrashPromptStore((state) => state.uncleanShown);
  const engineDown = useCrashPromptStore((state) => state.engineDownShown);
  const outage = useCrashPromptStore((state) => state.outage);
  const setUncleanShown = useCrashPromptStore((state) => state.setUncleanShown);
  const dismissEngineDown = useCrashPromptStore((state) => state.dismissEngineDown);
  const hideEngineDown = useCrashPromptStore((state) => state.hideEngineDown);

  useEffect(() => {
    let mounted = true;
    // The host answers after the first render.
    void uncleanShutdownChecked().then((unclean) => {
      if (unclean && mounted) setUncleanShown(true);
    });
    const stopWatch = installEngineDownWatch();
    return () => {
      mounted = false;
      stopWatch();
    };
  }, [setUncleanShown]);

  if (!unclean && !engineDown) return null;
  return (
    <div className="crash-prompts">
      {unclean && (
        <CrashPrompt
          kind="unclean_shutdown"
          text="NORB closed unexpectedly last time. Send a crash report to help us fix it?"
          onDismiss={() => setUncleanShown(false)}
          onDone={() => setUncleanShown(false)}
        />
      )}
      {engineDown && (
        <CrashPrompt
          key={outage}
          kind="engine_down"
          text="Lost connection to the NORB engine — it may have crashed. Send a report?"
          onDismiss={dismissEngineDown}
          onDone={hideEngineDown}
        />
      )}
    </div>
  );
}
