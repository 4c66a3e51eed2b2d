import type { Block } from "../conversation/messageModel";

/**
 * Stored message content to blocks: a JSON list is the block list, any other
 * JSON value one text block with its string form, and plain text one text block.
 */
export function parseMessageBlocks(content: string): Block[] {
  let value: unknown;
  try {
    value = JSON.parse(content) as unknown;
  } catch {
    return [{ type: "text", content }];
  }
  if (Array.isArray(value)) return value as Block[];
  if (value !== null && typeof value === "object") return [{ type: "text", content }];
  return [{ type: "text", content: String(value) }];
}
