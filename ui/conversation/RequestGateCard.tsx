import { Check, ShieldQuestion } from "lucide-react";
import { useRef } from "react";
import { sendRequestResponse } from "../engine/engineLink";
import { focusChatInput } from "./chatInputFocus";
import { gateTexts } from "./gateTexts";
import type { RequestGateBlock } from "./messageModel";
import "./cards.css";

/** A second answer (double click, or the other button at once) within this time is ignored. */
const ANSWER_GUARD_MS = 600;

/** Asks the user's permission for a step of the build; the chat input waits for the answer. */
export function RequestGateCard({ block }: { block: RequestGateBlock }) {
  const lastAnswer = useRef(0);
  const texts = gateTexts(block.requestType, block.displayData);
  if (block.status !== "pending") {
    const accepted = block.status === "accepted";
    return (
      <div className={`gate-badge${accepted ? "" : " gate-badge--declined"}`} role="status">
        {accepted && <Check size={14} aria-hidden="true" />}
        {accepted ? texts.resolved : "Declined"}
      </div>
    );
  }
  const prompt = block.displayData.prompt;
  const titleId = `gate-title-${block.requestId}`;
  const answer = (accepted: boolean) => {
    const now = Date.now();
    if (now - lastAnswer.current < ANSWER_GUARD_MS) return;
    lastAnswer.current = now;
    sendRequestResponse(block.requestId, accepted);
    focusChatInput();
  };
  return (
    <section className="gate-card" aria-labelledby={titleId}>
      <header className="gate-card__header">
        <ShieldQuestion size={18} aria-hidden="true" />
        <div>
          <h3 id={titleId} className="gate-card__title">
            {texts.title}
          </h3>
          <p className="gate-card__subtitle">{texts.subtitle}</p>
        </div>
      </header>
      <p className="gate-card__description">{texts.description}</p>
      {texts.steps !== undefined ? (
        <ol className="gate-card__steps">
          {texts.steps.map((s) => (
            <li key={s.step}>
              <span className="gate-card__step-number">Step {s.step}</span> {s.title}
            </li>
          ))}
        </ol>
      ) : (
        typeof prompt === "string" &&
        prompt.trim() !== "" && <p className="gate-card__prompt">{prompt}</p>
      )}
      <div className="gate-card__actions">
        <button type="button" className="gate-card__deny" onClick={() => answer(false)}>
          {texts.deny}
        </button>
        <button type="button" className="gate-card__accept" onClick={() => answer(true)}>
          {texts.accept}
        </button>
      </div>
    </section>
  );
}
