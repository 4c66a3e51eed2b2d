// Stored messages (snapshots, pages, segments) to chat messages.
import type { Message, Role } from "../../conversation/messageModel";
import { parseMessageBlocks } from "../parseMessageBlocks";
import { isRecord, list, str } from "./context";

export type ChatKind = "main" | "designer";

function contentText(content: unknown): string {
  if (typeof content === "string") return content;
  if (content === undefined || content === null) return "";
  return JSON.stringify(content);
}

export function convertStoredMessage(raw: unknown, chat: ChatKind): Message | null {
  if (!isRecord(raw)) return null;
  const role = (str(raw.role) ?? "assistant") as Role;
  const message: Message = {
    id: String(raw.id ?? ""),
    role,
    blocks: parseMessageBlocks(contentText(raw.content)),
    createdAt: str(raw.created_at) ?? "",
  };
  const agent = str(raw.agent);
  if (agent !== undefined) message.agent = agent;
  else if (chat === "designer" && role === "assistant") message.agent = "designer";
  if (chat === "main") message.revertedTimeline = raw.reverted_timeline === 1;
  return message;
}

export function convertStoredMessages(raw: unknown, chat: ChatKind): Message[] {
  return list(raw)
    .map((entry) => convertStoredMessage(entry, chat))
    .filter((m): m is Message => m !== null);
}
