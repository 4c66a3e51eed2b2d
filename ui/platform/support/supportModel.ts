// Support chats and messages as the UI keeps them, converted from the
// platform's records, and the small text rules the views share.
import type { IconName } from "../../shell/icons";
import { supportApi } from "../api";

export type ChatType = "support" | "bug" | "crash";

export interface SupportChat {
  id: string;
  label: string;
  type: ChatType;
  status: string;
  unreadUser: number;
  unreadSupport: number;
  createdAt: number;
}

export interface SupportAttachment {
  name: string;
  url: string;
  isImage: boolean;
}

export interface SupportMessage {
  id: string;
  type: string;
  text?: string;
  time: string;
  attachments?: SupportAttachment[];
}

export const LABEL_MAX = 40;
export const FALLBACK_LABEL = "Support Chat";

type Json = Record<string, unknown>;

const isRecord = (value: unknown): value is Json =>
  value !== null && typeof value === "object" && !Array.isArray(value);

const count = (value: unknown) =>
  typeof value === "number" && Number.isFinite(value) && value > 0 ? Math.floor(value) : 0;

function timeOf(value: unknown): number {
  const ms =
    typeof value === "string" || typeof value === "number" ? Date.parse(String(value)) : NaN;
  return Number.isNaN(ms) ? 0 : ms;
}

/** A platform chat record, or null when it has no usable id. */
export function chatFromServer(raw: unknown): SupportChat | null {
  if (!isRecord(raw) || typeof raw.id !== "string" || raw.id === "") return null;
  const type = raw.type === "bug" || raw.type === "crash" ? raw.type : "support";
  return {
    id: raw.id,
    label: typeof raw.label === "string" ? raw.label : "",
    type,
    status: typeof raw.status === "string" ? raw.status : "open",
    unreadUser: count(raw.unread_user),
    unreadSupport: count(raw.unread_admin),
    createdAt: timeOf(raw.created_at),
  };
}

export function chatsFromServer(list: unknown): SupportChat[] {
  if (!Array.isArray(list)) return [];
  return list.map(chatFromServer).filter((chat): chat is SupportChat => chat !== null);
}

/** Local hours and minutes, two digits each; empty for an unreadable time. */
export function clockTime(value: unknown): string {
  const ms = timeOf(value);
  if (ms === 0) return "";
  const date = new Date(ms);
  const pad = (n: number) => String(n).padStart(2, "0");
  return `${pad(date.getHours())}:${pad(date.getMinutes())}`;
}

/** A platform message record, or null when it has no usable id. */
export function messageFromServer(
  raw: unknown,
  urlOf: (id: string) => string = supportApi.attachmentUrl,
): SupportMessage | null {
  if (!isRecord(raw) || typeof raw.id !== "string" || raw.id === "") return null;
  const message: SupportMessage = {
    id: raw.id,
    type: typeof raw.sender === "string" ? raw.sender : "support",
    time: clockTime(raw.created_at),
  };
  if (typeof raw.text === "string" && raw.text !== "") message.text = raw.text;
  const attachments = (Array.isArray(raw.attachments) ? raw.attachments : [])
    .filter((a): a is Json => isRecord(a) && typeof a.id === "string")
    .map((a) => ({
      name: typeof a.name === "string" ? a.name : "attachment",
      url: urlOf(a.id as string),
      isImage: a.is_image === true,
    }));
  if (attachments.length > 0) message.attachments = attachments;
  return message;
}

export function messagesFromServer(list: unknown): SupportMessage[] {
  if (!Array.isArray(list)) return [];
  return list.map((raw) => messageFromServer(raw)).filter((m): m is SupportMessage => m !== null);
}

/** `held` followed by those of `incoming` whose id is not held yet; `added` tells whether any was. */
export function mergeById(
  held: readonly SupportMessage[],
  incoming: readonly SupportMessage[],
): { messages: SupportMessage[]; added: boolean } {
  const known = new Set(held.map((m) => m.id));
  const fresh: SupportMessage[] = [];
  for (const message of incoming) {
    if (known.has(message.id)) continue;
    known.add(message.id);
    fresh.push(message);
  }
  return { messages: fresh.length > 0 ? [...held, ...fresh] : [...held], added: fresh.length > 0 };
}

/**
 * A poll's answer: the platform's messages after `afterId` (all of them when it is undefined),
 * in its order. The held messages up to `afterId` stay first, the answer follows, and anything
 * held that the answer does not have yet (a message of the stream) stays after it.
 */
export function mergePolled(
  held: readonly SupportMessage[],
  afterId: string | undefined,
  answer: readonly SupportMessage[],
): { messages: SupportMessage[]; added: boolean } {
  // An id no longer held (the list was read afresh) keeps the held order and appends.
  const at = afterId === undefined ? -1 : held.findIndex((m) => m.id === afterId);
  const cut = afterId !== undefined && at < 0 ? held.length - 1 : at;
  const before = held.slice(0, cut + 1);
  const known = new Set(before.map((m) => m.id));
  const polled = answer.filter((m) => !known.has(m.id));
  for (const m of polled) known.add(m.id);
  const rest = held.slice(cut + 1).filter((m) => !known.has(m.id));
  const heldIds = new Set(held.map((m) => m.id));
  return {
    messages: [...before, ...polled, ...rest],
    added: polled.some((m) => !heldIds.has(m.id)),
  };
}

/** The label of a chat started with `text`: the text cut at 40 characters plus "…". */
export function newChatLabel(text: string): string {
  const chars = Array.from(text);
  if (chars.length === 0) return FALLBACK_LABEL;
  return chars.length > LABEL_MAX ? `${chars.slice(0, LABEL_MAX).join("")}…` : text;
}

/** An unread count as a badge shows it. */
export function unreadBadge(count: number): string {
  return count > 9 ? "9+" : String(count);
}

export interface TextRun {
  text: string;
  bold: boolean;
}

/** Splits message text into plain and bold runs; only complete "**" pairs make bold. */
export function boldRuns(text: string): TextRun[] {
  const runs: TextRun[] = [];
  let rest = text;
  for (;;) {
    const open = rest.indexOf("**");
    const close = open < 0 ? -1 : rest.indexOf("**", open + 2);
    if (close < 0) break;
    if (open > 0) runs.push({ text: rest.slice(0, open), bold: false });
    if (close > open + 2) runs.push({ text: rest.slice(open + 2, close), bold: true });
    rest = rest.slice(close + 2);
  }
  if (rest !== "") runs.push({ text: rest, bold: false });
  return runs;
}

/** The text a bug report sends: the title in bold and, when given, the description below it. */
export function bugReportText(title: string, description: string): string {
  return description.trim() === "" ? `**${title}**` : `**${title}**\n${description}`;
}

export const isClosed = (chat: Pick<SupportChat, "status">) => chat.status === "closed";
export const isPendingClose = (chat: Pick<SupportChat, "status">) =>
  chat.status === "pending_close";

/** The glyph of a chat in lists. */
export function chatGlyph(type: ChatType): IconName {
  if (type === "crash") return "crash";
  return type === "bug" ? "alert-triangle" : "message-square";
}
