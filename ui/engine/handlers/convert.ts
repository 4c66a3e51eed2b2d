// Stored messages (snapshots, pages, segments) to chat messages.
import type { Block, Message, RequestGateBlock, Role } from "../../conversation/messageModel";
import { changedNothing } from "../../workspace/config/settingsDiff";
import { readMessageBlocks } from "../parseMessageBlocks";
import { isRecord, list, str } from "./context";

export type ChatKind = "main" | "designer";

const ROLES: ReadonlySet<string> = new Set<Role>(["user", "assistant", "system"]);

function contentText(content: unknown): string {
  if (typeof content === "string") return content;
  if (content === undefined || content === null) return "";
  return JSON.stringify(content);
}

function messageId(raw: unknown): string | null {
  if (typeof raw === "string" && raw !== "") return raw;
  if (typeof raw === "number" && Number.isFinite(raw)) return String(raw);
  return null;
}

function isEmptySettingsDiff(block: Block): boolean {
  return (
    (block.type === "config_diff" || block.type === "secrets_diff") && changedNothing(block.diff)
  );
}

/** One stored message and how many of its parts were malformed; no message when it is itself malformed. */
function readStoredMessage(
  raw: unknown,
  chat: ChatKind,
): { message: Message | null; dropped: number } {
  if (!isRecord(raw)) return { message: null, dropped: 1 };
  const id = messageId(raw.id);
  const role = raw.role === undefined ? "assistant" : raw.role;
  if (id === null || typeof role !== "string" || !ROLES.has(role)) {
    return { message: null, dropped: 1 };
  }
  const read = readMessageBlocks(contentText(raw.content));
  const { dropped } = read;
  const blocks = read.blocks.filter((block) => !isEmptySettingsDiff(block));
  // A stored write that changed nothing leaves no trace, as it left none live.
  if (blocks.length === 0 && read.blocks.length > 0) return { message: null, dropped };
  const message: Message = {
    id,
    role: role as Role,
    blocks,
    createdAt: str(raw.created_at) ?? "",
  };
  const agent = str(raw.agent);
  if (agent !== undefined) message.agent = agent;
  else if (chat === "designer" && role === "assistant") message.agent = "designer";
  if (chat === "main") message.revertedTimeline = raw.reverted_timeline === 1;
  return { message, dropped };
}

/** Logs once for a whole list what was left out of it. */
export function warnMalformed(what: string, dropped: number): void {
  if (dropped > 0) console.warn(`[WS] Left out ${dropped} malformed entries of ${what}`);
}

/** The well-formed stored messages of a list; what is malformed is left out and logged once. */
export function convertStoredMessages(raw: unknown, chat: ChatKind, what = "messages"): Message[] {
  const messages: Message[] = [];
  let dropped = 0;
  for (const entry of list(raw)) {
    const read = readStoredMessage(entry, chat);
    dropped += read.dropped;
    if (read.message !== null) messages.push(read.message);
  }
  warnMalformed(what, dropped);
  return messages;
}

/** The message a request gate stands in when it has no message to belong to. */
export function gateMessage(requestId: string, gate: RequestGateBlock, createdAt: string): Message {
  return {
    id: `req-gate-${requestId}`,
    role: "assistant",
    agent: "main",
    blocks: [gate],
    createdAt,
  };
}
