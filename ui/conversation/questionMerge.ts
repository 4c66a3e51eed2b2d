// Question-only replies of the main agent are folded into the reply that
// follows them, so a batch of questions reads as part of that answer.
import type { Block, Message } from "./messageModel";

export function isQuestionOnly(message: Message): boolean {
  return (
    message.role === "assistant" &&
    message.agent === "main" &&
    message.blocks.length > 0 &&
    message.blocks.every((block) => block.type === "agent_questions")
  );
}

function isMainReply(message: Message): boolean {
  return message.role === "assistant" && message.agent === "main" && !isQuestionOnly(message);
}

/** Puts question blocks after the thinking block, else before the first text block, else last. */
function insertQuestions(blocks: Block[], questions: Block[]): Block[] {
  const thinking = blocks.findIndex((block) => block.type === "thinking");
  let at: number;
  if (thinking >= 0) at = thinking + 1;
  else {
    const text = blocks.findIndex((block) => block.type === "text");
    at = text >= 0 ? text : blocks.length;
  }
  return [...blocks.slice(0, at), ...questions, ...blocks.slice(at)];
}

export function mergeQuestionMessages(messages: Message[]): Message[] {
  if (!messages.some(isQuestionOnly)) return messages;
  const result: Message[] = [];
  let run: Message[] = [];
  for (const message of messages) {
    if (isQuestionOnly(message)) {
      run.push(message);
      continue;
    }
    if (run.length > 0 && isMainReply(message)) {
      const questions = run.flatMap((m) => m.blocks);
      result.push({ ...message, blocks: insertQuestions(message.blocks, questions) });
    } else {
      result.push(...run, message);
    }
    run = [];
  }
  result.push(...run);
  return result;
}
