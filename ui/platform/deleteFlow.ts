// The guarded project deletion: which screen an answer leads to, and the code boxes.
import type { DeleteConfirmAnswer } from "./api";

export type DeleteScreen = "confirm" | "type_text" | "final_confirm" | "verify_code";

export const CODE_LENGTH = 4;
export const RESEND_LOCK_S = 15;

export type ConfirmOutcome =
  | { kind: "deleted" }
  | { kind: "screen"; screen: "final_confirm" }
  | { kind: "screen"; screen: "verify_code"; maskedEmail: string }
  | { kind: "stay" };

/** Where the answer of `deleteConfirm` leads; an answer not understood keeps the screen. */
export function confirmOutcome(answer: unknown): ConfirmOutcome {
  const body = (answer !== null && typeof answer === "object" ? answer : {}) as DeleteConfirmAnswer;
  if (body.deleted === true) return { kind: "deleted" };
  if (body.step === "final_confirm") return { kind: "screen", screen: "final_confirm" };
  if (body.step === "verify_code") {
    const maskedEmail = typeof body.masked_email === "string" ? body.masked_email : "";
    return { kind: "screen", screen: "verify_code", maskedEmail };
  }
  return { kind: "stay" };
}

/** The typed confirmation matches the name, ignoring case and surrounding spaces. */
export function confirmationMatches(typed: string, name: string): boolean {
  return typed.trim().toLowerCase() === name.toLowerCase();
}

/** Pasting into the first box: the digits fill the boxes from the first; where focus goes. */
export function pastedCode(text: string): { boxes: string[]; focus: number; complete: boolean } {
  const digits = text.replace(/\D/g, "").slice(0, CODE_LENGTH).split("");
  const boxes = Array.from({ length: CODE_LENGTH }, (_, i) => digits[i] ?? "");
  return {
    boxes,
    focus: Math.min(digits.length, CODE_LENGTH - 1),
    complete: digits.length === CODE_LENGTH,
  };
}
