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

/** Drafts by question key. A map, since the keys are ids the agent chose. */
export type Drafts = ReadonlyMap<string, AnswerDraft>;

/** A draft as it may be stored or sent back: each field of its type, or its default. */
export function readDraft(value: unknown): AnswerDraft | undefined {
  if (value === null || typeof value !== "object" || Array.isArray(value)) return undefined;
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
  const draft = readDraft(answer);
  const parts: string[] = [];
  if (draft && draft.selected.length > 0) parts.push(draft.selected.join(", "));
  if (draft && draft.text !== "") parts.push(`"${draft.text}"`);
  let summary = parts.length > 0 ? parts.join(" · ") : "(skipped)";
  if (draft && draft.note !== "") summary += " + note";
  return `${cut(question.question, 50)}: ${summary}`;
}

/** The answers of an answered batch, by question key. */
export function readAnswers(value: unknown): Map<string, AnswerDraft> {
  const answers = new Map<string, AnswerDraft>();
  if (value === null || typeof value !== "object" || Array.isArray(value)) return answers;
  for (const [key, entry] of Object.entries(value)) {
    const draft = readDraft(entry);
    if (draft !== undefined) answers.set(key, draft);
  }
  return answers;
}

/** The answers object to send: only questions with something filled in. */
export function collectAnswers(
  questions: readonly Question[],
  drafts: Drafts,
): Record<string, AnswerDraft> {
  const entries: Array<[string, AnswerDraft]> = [];
  questions.forEach((question, index) => {
    const key = questionKey(question, index);
    const draft = drafts.get(key);
    if (draft !== undefined && draftHasContent(draft)) entries.push([key, draft]);
  });
  // Built from entries, a key such as "__proto__" stays an ordinary key.
  return Object.fromEntries(entries);
}
