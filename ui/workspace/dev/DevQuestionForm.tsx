// A developer question batch as a form: in the dock's Questions tab and
// inline in the activity stream. Answers in progress are kept as drafts.
import { useEffect, useRef, useState } from "react";
import {
  useDraftStore,
  questionDrafts,
  useQuestionDrafts,
  type AnswerDraft,
} from "../../conversation/draftStore";
import type { Question } from "../../conversation/messageModel";
import { submitQuestionBatch } from "../../conversation/questionActions";
import {
  collectAnswers,
  EMPTY_DRAFT,
  questionKey,
  readAnswers,
} from "../../conversation/questionAnswers";
import type { DevQuestionBatch } from "../../conversation/questionBatchStore";
import { normalizeQuestion } from "../../conversation/questionExtract";
import { Icon } from "../../shell/icons";
import { batchAge, plural } from "./devRules";
import { useNow } from "./frameHooks";

const KIND_TAGS: Record<Question["type"], string> = {
  single: "SINGLE",
  multi: "MULTI",
  color: "COLOR",
  number: "NUMBER",
  text: "TEXT",
};
const SUBMITTING_MS = 600;
const HEX = /^#[0-9a-fA-F]{6}$/;

function Field({
  question,
  draft,
  readOnly,
  withNote,
  onChange,
}: {
  question: Question;
  draft: AnswerDraft;
  readOnly: boolean;
  withNote: boolean;
  onChange: (draft: AnswerDraft) => void;
}) {
  const toggle = (option: string) => {
    if (question.type === "single") {
      onChange({ ...draft, selected: draft.selected[0] === option ? [] : [option] });
    } else {
      const selected = draft.selected.includes(option)
        ? draft.selected.filter((o) => o !== option)
        : [...draft.selected, option];
      onChange({ ...draft, selected });
    }
  };
  return (
    <li className="devq__item">
      <div className="devq__head">
        <span className="devq__text">{question.question}</span>
        <span className="devq__tag">{KIND_TAGS[question.type]}</span>
      </div>
      {(question.type === "single" || question.type === "multi") && (
        <div className="devq__choices">
          {(question.options ?? []).map((option) => (
            <button
              key={option}
              type="button"
              className="devq__choice"
              aria-pressed={draft.selected.includes(option)}
              disabled={readOnly}
              onClick={() => toggle(option)}
            >
              {option}
            </button>
          ))}
        </div>
      )}
      {question.type === "color" && (
        <div className="devq__colour">
          <input
            type="color"
            aria-label={`${question.question} colour`}
            value={HEX.test(draft.text) ? draft.text : "#888888"}
            disabled={readOnly}
            onChange={(e) => onChange({ ...draft, text: e.currentTarget.value })}
          />
          <input
            className="devq__input"
            placeholder="#000000"
            value={draft.text}
            readOnly={readOnly}
            onChange={(e) => onChange({ ...draft, text: e.currentTarget.value })}
          />
        </div>
      )}
      {(question.type === "text" || question.type === "number") && (
        <input
          className="devq__input"
          type={question.type === "number" ? "number" : "text"}
          aria-label={question.question}
          placeholder={question.type === "number" ? "Enter a number" : "Type your answer"}
          value={draft.text}
          readOnly={readOnly}
          onChange={(e) => onChange({ ...draft, text: e.currentTarget.value })}
        />
      )}
      {withNote &&
        (readOnly ? (
          <div className="devq__note devq__note--read">{draft.note || "(no note)"}</div>
        ) : (
          <input
            className="devq__input devq__note"
            aria-label={`Note for: ${question.question}`}
            placeholder="Add a note (optional)"
            value={draft.note}
            onChange={(e) => onChange({ ...draft, note: e.currentTarget.value })}
          />
        ))}
    </li>
  );
}

export function DevQuestionForm({
  batch,
  variant,
}: {
  batch: DevQuestionBatch;
  variant: "dock" | "stream";
}) {
  const questions = batch.questions.map(normalizeQuestion).filter((q): q is Question => q !== null);
  const drafts = useQuestionDrafts(batch.batchId);
  const [submitting, setSubmitting] = useState(false);
  const [notice, setNotice] = useState<string | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(
    () => () => {
      if (timer.current !== null) clearTimeout(timer.current);
    },
    [],
  );
  const pending = batch.status === "pending";
  const streaming = batch.status === "streaming";
  const answered = batch.status === "answered";
  const now = useNow(pending && variant === "dock");
  const answers = readAnswers(batch.answers);

  const change = (key: string, draft: AnswerDraft) => {
    useDraftStore.getState().setQuestionDraft(batch.batchId, key, draft);
  };
  const submit = () => {
    if (submitting) return;
    // Read at the moment of sending: the batch's other view may have changed them.
    const latest = questionDrafts(batch.batchId);
    if (!submitQuestionBatch(batch.batchId, collectAnswers(questions, latest))) {
      setNotice("Not connected — your answers are kept.");
      return;
    }
    setNotice(null);
    setSubmitting(true);
    timer.current = setTimeout(() => setSubmitting(false), SUBMITTING_MS);
  };

  const n = questions.length;
  return (
    <section
      className={`devq devq--${variant}${batch.blocking ? " is-blocking" : ""} is-${batch.status}`}
      data-batch={batch.batchId}
    >
      <header className="devq__bar">
        <span className={`devq__pill${batch.blocking ? " is-blocking" : ""}`}>
          {batch.blocking ? "BLOCKING" : variant === "dock" ? "NON-BLOCKING" : "QUESTION"}
        </span>
        {variant === "stream" && (
          <span className="devq__count">
            {n} {plural(n, "question")}
          </span>
        )}
        <span className="devq__state">
          {streaming && (variant === "dock" ? "writing the questions…" : "WRITING…")}
          {pending &&
            variant === "dock" &&
            `${batch.blocking ? "paused" : "asked"} · ${batchAge(now - batch.createdAt)}`}
          {answered && (
            <>
              <Icon name="check" size={11} /> ANSWERED
            </>
          )}
        </span>
      </header>
      <ol className="devq__list">
        {questions.map((q, i) => {
          const key = questionKey(q, i);
          const draft = answered ? answers.get(key) : drafts.get(key);
          return (
            <Field
              key={key}
              question={q}
              draft={{ ...EMPTY_DRAFT, ...draft }}
              readOnly={!pending}
              withNote={!streaming}
              onChange={(next) => change(key, next)}
            />
          );
        })}
      </ol>
      {/* Sending marks the batch answered at once; the footer stays to say it is being sent. */}
      {(pending || submitting) && (
        <footer className="devq__footer">
          <span className="devq__hint">
            {batch.blocking
              ? "Dev Agent is paused until answered"
              : variant === "dock"
                ? "Optional · Dev keeps working — answer anytime"
                : "Optional · Dev keeps working"}
          </span>
          {notice && (
            <span className="devq__notice" role="alert">
              {notice}
            </span>
          )}
          <button
            type="button"
            className="dev-button dev-button--primary"
            disabled={submitting}
            onClick={submit}
          >
            {submitting ? "Submitting…" : "Submit"}
          </button>
        </footer>
      )}
    </section>
  );
}
