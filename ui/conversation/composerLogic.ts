// Rules of the chat composer that need no view: suggestion matching, the
// stop-and-restore window, history, stash moves and the attachment limit.
import type { Message } from "./messageModel";

export const MAX_ATTACHMENTS = 8;
export const RESTORE_WINDOW_MS = 710;
export const SUGGESTION_MISMATCH_MS = 300;
export const SUGGESTION_ACCEPT_MS = 140;
export const MAX_INPUT_HEIGHT_PX = 160;
export const EXPANDED_ABOVE_PX = 60;

/** The rest of the suggestion after the typed text, when it is a case-insensitive prefix. */
export function suggestionRest(typed: string, suggestion: string): string | null {
  if (typed.length > suggestion.length) return null;
  if (suggestion.slice(0, typed.length).toLowerCase() !== typed.toLowerCase()) return null;
  return suggestion.slice(typed.length);
}

/** Whether Escape takes the sent message back instead of only stopping the reply. */
export function shouldRestore(firstTokenAt: number | null, now: number): boolean {
  return firstTokenAt === null || now - firstTokenAt < RESTORE_WINDOW_MS;
}

export function placeholderFor(inputDisabled: boolean, devAgentRunning: boolean): string {
  if (inputDisabled) return "Waiting for response...";
  if (devAgentRunning) return "Message Main Agent...";
  return "Type a message...";
}

/** The user's earlier texts, newest first: one per user message with a non-empty text block. */
export function sentHistory(messages: readonly Message[]): string[] {
  const texts: string[] = [];
  for (let i = messages.length - 1; i >= 0; i -= 1) {
    const message = messages[i];
    if (message?.role !== "user") continue;
    const block = message.blocks.find((b) => b.type === "text" && b.content.trim() !== "");
    if (block?.type === "text") texts.push(block.content);
  }
  return texts;
}

export interface StashContent<A> {
  text: string;
  attachments: A[];
}

/**
 * Enter on a stash slot: swap a filled slot with a non-empty input, take a filled slot
 * into an empty input, put a non-empty input into an empty slot; otherwise nothing.
 */
export function stashEnter<A>(
  slot: StashContent<A> | null,
  input: StashContent<A>,
): { slot: StashContent<A> | null; input: StashContent<A> } | null {
  const inputFilled = input.text.trim() !== "" || input.attachments.length > 0;
  if (slot !== null && inputFilled) return { slot: input, input: slot };
  if (slot !== null) return { slot: null, input: slot };
  if (inputFilled) return { slot: input, input: { text: "", attachments: [] } };
  return null;
}

/** The files of a batch that still fit beside the ones already attached. */
export function filesThatFit<F>(files: readonly F[], attached: number): F[] {
  return files.slice(0, Math.max(0, MAX_ATTACHMENTS - attached));
}

const IMAGE_PREVIEW_TYPES = new Set(["image/png", "image/jpeg", "image/gif", "image/webp"]);

export function previewKind(mediaType: string): "image" | "video" | null {
  if (IMAGE_PREVIEW_TYPES.has(mediaType)) return "image";
  if (mediaType.startsWith("video/")) return "video";
  return null;
}

export function attachmentKind(mediaType: string): "image" | "file" {
  return mediaType.startsWith("image/") ? "image" : "file";
}

/** Whether the caret sits on the first (or last) line of the text. */
export function caretOnFirstLine(text: string, caret: number): boolean {
  return !text.slice(0, caret).includes("\n");
}

export function caretOnLastLine(text: string, caret: number): boolean {
  return !text.slice(caret).includes("\n");
}
