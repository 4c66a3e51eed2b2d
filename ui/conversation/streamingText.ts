// Streamed tokens only lengthen the streaming message's last text block. The reveal reads
// that text on its own clock, so the list does not need to render for each token.
import type { Message } from "./messageModel";

function sameExceptBlocks(a: Message, b: Message): boolean {
  for (const key in a) {
    if (key !== "blocks" && a[key as keyof Message] !== b[key as keyof Message]) return false;
  }
  for (const key in b) if (!(key in a)) return false;
  return true;
}

/**
 * Whether `next` differs from `prev` only in the text of the streaming message's last block,
 * that block being text in both. The text itself is not compared: the reveal reads it from the
 * store, and comparing would copy the whole reply on every token.
 */
export function onlyStreamingTextChanged(
  prev: Message[],
  next: Message[],
  streamingId: string | null,
): boolean {
  if (streamingId === null || prev.length !== next.length) return false;
  let changed = -1;
  for (let i = next.length - 1; i >= 0; i -= 1) {
    if (prev[i] === next[i]) continue;
    if (changed >= 0 || next[i]?.id !== streamingId) return false;
    changed = i;
  }
  if (changed < 0) return true;
  const before = prev[changed] as Message;
  const after = next[changed] as Message;
  if (before.id !== after.id || !sameExceptBlocks(before, after)) return false;
  const count = after.blocks.length;
  if (before.blocks.length !== count || count === 0) return false;
  for (let i = 0; i < count - 1; i += 1) if (before.blocks[i] !== after.blocks[i]) return false;
  const was = before.blocks[count - 1];
  const is = after.blocks[count - 1];
  return was?.type === "text" && is?.type === "text";
}

/** The current text of block `index` of message `id`, or null when it is not a text block. */
export function textOfBlock(messages: Message[], id: string, index: number): string | null {
  for (let i = messages.length - 1; i >= 0; i -= 1) {
    const message = messages[i];
    if (message?.id !== id) continue;
    const block = message.blocks[index];
    return block?.type === "text" ? block.content : null;
  }
  return null;
}
