// Questions of an "ask_questions" call, read from its partial argument text
// while it streams: every complete question object so far.
import type { Question } from "./messageModel";

const TYPES = new Set(["single", "multi", "text", "color", "number"]);

/** A valid question in its normal form, or null. */
export function normalizeQuestion(value: unknown): Question | null {
  if (value === null || typeof value !== "object" || Array.isArray(value)) return null;
  const record = value as Record<string, unknown>;
  const text = typeof record.question === "string" ? record.question.trim() : "";
  if (text === "") return null;
  const type = (
    typeof record.type === "string" && TYPES.has(record.type) ? record.type : "single"
  ) as Question["type"];
  const question: Question = { type, question: text };
  if (typeof record.id === "string" && record.id !== "") question.id = record.id;
  if (type === "single" || type === "multi") {
    const options = Array.isArray(record.options)
      ? record.options.filter((o): o is string => typeof o === "string")
      : [];
    if (options.length < 2) return null;
    question.options = options;
  }
  return question;
}

export function extractQuestions(partial: string): Question[] {
  const key = partial.indexOf('"questions"');
  if (key < 0) return [];
  const open = partial.indexOf("[", key);
  if (open < 0) return [];
  const found: Question[] = [];
  let inString = false;
  let escaped = false;
  let depth = 0;
  let start = -1;
  for (let i = open + 1; i < partial.length; i += 1) {
    const ch = partial[i];
    if (inString) {
      if (escaped) escaped = false;
      else if (ch === "\\") escaped = true;
      else if (ch === '"') inString = false;
      continue;
    }
    if (ch === '"') inString = true;
    else if (ch === "{") {
      if (depth === 0) start = i;
      depth += 1;
    } else if (ch === "}") {
      depth -= 1;
      if (depth === 0 && start >= 0) {
        try {
          const question = normalizeQuestion(JSON.parse(partial.slice(start, i + 1)));
          if (question) found.push(question);
        } catch {
          // an object that does not parse is skipped
        }
        start = -1;
      }
      if (depth < 0) depth = 0;
    } else if (ch === "]" && depth === 0) break;
  }
  return found;
}
