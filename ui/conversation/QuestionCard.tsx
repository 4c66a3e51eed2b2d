import { ChevronDown, ChevronRight, MessageCircleQuestion } from "lucide-react";
import { useId, useRef, useState, type KeyboardEvent } from "react";
import { focusChatInput } from "./chatInputFocus";
import { NOT_CONNECTED_NOTICE } from "./composerStore";
import { useDraftStore, questionDrafts, useQuestionDrafts, type AnswerDraft } from "./draftStore";
import type { Question, QuestionsStatus } from "./messageModel";
import { submitQuestionBatch } from "./questionActions";
import {
  answerSummary,
  collectAnswers,
  draftHasContent,
  EMPTY_DRAFT,
  questionKey,
  readAnswers,
} from "./questionAnswers";
import { normalizeQuestion } from "./questionExtract";
import "./cards.css";

const TYPE_TAGS: Record<Question["type"], string> = {
  single: "SINGLE",
  multi: "MULTI",
  color: "COLOR",
  number: "NUMBER",
  text: "TEXT",
};

const NOTE_MAX_HEIGHT_PX = 200;
/** A second submit (double click, Ctrl+Enter and click) within this time is ignored. */
const SUBMIT_GUARD_MS = 600;

interface Props {
  batchId: string;
  questions: Question[];
  status: QuestionsStatus;
  answers?: unknown;
}

function QuestionField({
  question,
  draft,
  disabled,
  onChange,
  onSubmitKey,
  onNoteFocus,
}: {
  question: Question;
  draft: AnswerDraft;
  disabled: boolean;
  onChange: (draft: AnswerDraft) => void;
  onSubmitKey: () => void;
  onNoteFocus: (focused: boolean) => void;
}) {
  const labelId = useId();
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
  const onNoteKey = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key === "Enter" && (event.ctrlKey || event.metaKey)) {
      event.preventDefault();
      onSubmitKey();
    }
  };
  return (
    <div className="question" role="group" aria-labelledby={labelId}>
      <div className="question__head">
        <span id={labelId} className="question__text">
          {question.question}
        </span>
        <span className="question__tag">{TYPE_TAGS[question.type]}</span>
      </div>
      {(question.type === "single" || question.type === "multi") && (
        <div className="question__options">
          {(question.options ?? []).map((option) => (
            <button
              key={option}
              type="button"
              className="question__option"
              aria-pressed={draft.selected.includes(option)}
              disabled={disabled}
              onClick={() => toggle(option)}
            >
              {option}
            </button>
          ))}
        </div>
      )}
      {(question.type === "text" || question.type === "number") && (
        <input
          className="question__input"
          type={question.type === "number" ? "number" : "text"}
          aria-labelledby={labelId}
          placeholder={question.type === "number" ? "Enter a number" : "Type your answer"}
          value={draft.text}
          disabled={disabled}
          onChange={(event) => onChange({ ...draft, text: event.currentTarget.value })}
        />
      )}
      {question.type === "color" && (
        <div className="question__color">
          <input
            type="color"
            aria-label={`${question.question} colour picker`}
            value={/^#[0-9a-fA-F]{6}$/.test(draft.text) ? draft.text : "#888888"}
            disabled={disabled}
            onChange={(event) => onChange({ ...draft, text: event.currentTarget.value })}
          />
          <input
            className="question__input"
            type="text"
            aria-labelledby={labelId}
            placeholder="#000000"
            value={draft.text}
            disabled={disabled}
            onChange={(event) => onChange({ ...draft, text: event.currentTarget.value })}
          />
        </div>
      )}
      <textarea
        className="question__note"
        rows={1}
        aria-label={`Note for: ${question.question}`}
        placeholder="Add a note (optional) — preference, concern, or your own answer"
        value={draft.note}
        disabled={disabled}
        onChange={(event) => {
          const field = event.currentTarget;
          field.style.height = "auto";
          field.style.height = `${Math.min(field.scrollHeight, NOTE_MAX_HEIGHT_PX)}px`;
          onChange({ ...draft, note: field.value });
        }}
        onKeyDown={onNoteKey}
        onFocus={() => onNoteFocus(true)}
        onBlur={() => onNoteFocus(false)}
      />
    </div>
  );
}

/** The time of a submit, read in its handler. */
const clock = () => Date.now();

/** A batch of questions from an agent; every answer is optional and the batch can be skipped. */
export function QuestionCard({ batchId, questions: raw, status, answers }: Props) {
  const questions = raw.map(normalizeQuestion).filter((q): q is Question => q !== null);
  const [collapsed, setCollapsed] = useState(status === "answered");
  const drafts = useQuestionDrafts(batchId);
  const [noteFocused, setNoteFocused] = useState(false);
  const [submitting, setSubmitting] = useState(false);
  const [notice, setNotice] = useState<string | null>(null);
  const lastSubmit = useRef(0);
  const pending = status === "pending";
  const answered = status === "answered";
  const count = questions.length;
  const noun = count === 1 ? "question" : "questions";
  const headerId = useId();

  const change = (key: string, draft: AnswerDraft) => {
    setNotice(null);
    useDraftStore.getState().setQuestionDraft(batchId, key, draft);
  };

  const submit = () => {
    const now = clock();
    if (!pending || submitting || now - lastSubmit.current < SUBMIT_GUARD_MS) return;
    setSubmitting(true);
    // Read at the moment of sending: another view of the batch may have changed them.
    const latest = questionDrafts(batchId);
    const sent = submitQuestionBatch(batchId, collectAnswers(questions, latest));
    setSubmitting(false);
    // Nothing was sent while the Engine link is down: the answers stay for another try.
    if (!sent) {
      setNotice(NOT_CONNECTED_NOTICE);
      return;
    }
    lastSubmit.current = now;
    setNotice(null);
    setCollapsed(true);
    focusChatInput();
  };

  const anyFilled = questions.some((q, i) => draftHasContent(drafts.get(questionKey(q, i))));
  const answerMap = readAnswers(answers);

  return (
    <div className="question-block">
      {!answered && (
        <div className="question-block__status" role="status">
          {status === "streaming" ? "Writing questions…" : "Waiting for user to answer…"}
        </div>
      )}
      <section className="question-card" aria-labelledby={headerId}>
        <button
          type="button"
          id={headerId}
          className="question-card__header"
          aria-expanded={!collapsed}
          onClick={() => setCollapsed((c) => !c)}
        >
          {collapsed ? (
            <ChevronRight size={14} aria-hidden="true" />
          ) : (
            <ChevronDown size={14} aria-hidden="true" />
          )}
          <MessageCircleQuestion size={16} aria-hidden="true" />
          <span className="question-card__title">
            {answered ? `${count} ${noun} answered` : `${count} ${noun}`}
          </span>
          {!answered && (
            <span className="question-card__state">
              {status === "streaming" ? "writing…" : "awaiting your input"}
            </span>
          )}
        </button>
        {answered && collapsed && (
          <ul className="question-card__summary">
            {questions.map((q, i) => (
              <li key={questionKey(q, i)}>{answerSummary(q, answerMap.get(questionKey(q, i)))}</li>
            ))}
          </ul>
        )}
        {!collapsed && (
          <div className="question-card__list">
            {questions.map((q, i) => {
              const key = questionKey(q, i);
              const draft = (answered ? answerMap.get(key) : drafts.get(key)) ?? EMPTY_DRAFT;
              return (
                <QuestionField
                  key={key}
                  question={q}
                  draft={{ ...EMPTY_DRAFT, ...draft }}
                  disabled={!pending}
                  onChange={(next) => change(key, next)}
                  onSubmitKey={submit}
                  onNoteFocus={setNoteFocused}
                />
              );
            })}
          </div>
        )}
        {pending && !collapsed && (
          <footer className="question-card__footer">
            <span className="question-card__optional">Optional · submit anytime</span>
            {notice !== null && (
              <span className="question-card__notice" role="alert">
                {notice}
              </span>
            )}
            <button
              type="button"
              className="question-card__submit"
              disabled={submitting}
              onClick={submit}
            >
              {submitting ? "Submitting…" : anyFilled ? "Submit answers" : "Skip Questions"}
              {noteFocused && !submitting && <kbd className="question-card__kbd">Ctrl+Enter</kbd>}
            </button>
          </footer>
        )}
      </section>
    </div>
  );
}
