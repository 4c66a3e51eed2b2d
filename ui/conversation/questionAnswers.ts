// Answers to a question batch: keys, what counts as answered, and the
// one-line summary an answered card shows.
import type { AnswerDraft } from "./draftStore";
import type { Question } from "./messageModel";

export const EMPTY_DRAFT: AnswerDraft = { selected: [], text: "", note: "" };

export function questionKey(question: Question, index: number): string {
  return question.id ?? `sq-${index}`;
}

export function draftHasContent(draft: AnswerDraft | undefined): boolean {
  return (
    draft !== undefined && (draft.selected.length > 0 || draft.text !== "" || draft.note !== "")
  );
}

function asDraft(value: unknown): AnswerDraft | undefined {
  if (value === null || typeof value !== "object") return undefined;
  const record = value as Record<string, unknown>;
  return {
    selected: Array.isArray(record.selected)
      ? record.selected.filter((s): s is string => typeof s === "string")
      : [],
    text: typeof record.text === "string" ? record.text : "",
    note: typeof record.note === "string" ? record.note : "",
  };
}

function cut(text: string, max: number): string {
  return text.length > max ? `${text.slice(0, max)}…` : text;
}

/** "Question: A, B · "text" + note", or "(skipped)" when nothing was given. */
export function answerSummary(question: Question, answer: unknown): string {
  const draft = asDraft(answer);
  const parts: string[] = [];
  if (draft && draft.selected.length > 0) parts.push(draft.selected.join(", "));
  if (draft && draft.text !== "") parts.push(`"${draft.text}"`);
  let summary = parts.length > 0 ? parts.join(" · ") : "(skipped)";
  if (draft && draft.note !== "") summary += " + note";
  return `${cut(question.question, 50)}: ${summary}`;
}

/** The answers object to send: only questions with something filled in. */
export function collectAnswers(
  questions: readonly Question[],
  drafts: Record<string, AnswerDraft>,
): Record<string, AnswerDraft> {
  const answers: Record<string, AnswerDraft> = {};
  questions.forEach((question, index) => {
    const key = questionKey(question, index);
    const draft = drafts[key];
    if (draft !== undefined && draftHasContent(draft)) answers[key] = draft;
  });
  return answers;
}
