import { describe, expect, it } from "vitest";
import type { Block, Message } from "./messageModel";
import { mergeQuestionMessages } from "./questionMerge";

const questions = (batchId: string): Block => ({
  type: "agent_questions",
  batchId,
  blocking: true,
  questions: [],
  status: "pending",
});
const thinking: Block = { type: "thinking", segments: [], live: false, startedAt: 0 };
const text = (content: string): Block => ({ type: "text", content });

function msg(id: string, blocks: Block[], extra: Partial<Message> = {}): Message {
  return { id, role: "assistant", agent: "main", blocks, createdAt: id, ...extra };
}

const ids = (list: Message[]) => list.map((m) => m.id);
const kinds = (m: Message | undefined) =>
  m?.blocks.map((b) => (b.type === "agent_questions" ? b.batchId : b.type));

describe("mergeQuestionMessages", () => {
  it("puts a run of question-only messages into the next reply right after its thinking", () => {
    const merged = mergeQuestionMessages([
      msg("u", [text("hi")], { role: "user", agent: undefined }),
      msg("q1", [questions("b1")]),
      msg("q2", [questions("b2")]),
      msg("r", [thinking, text("answer")]),
    ]);
    expect(ids(merged)).toEqual(["u", "r"]);
    expect(kinds(merged[1])).toEqual(["thinking", "b1", "b2", "text"]);
  });

  it.each([
    {
      name: "without thinking the questions go before the first text block",
      reply: [{ type: "worked_for", label: "x", ms: 1 } as Block, text("answer")],
      expected: ["worked_for", "b1", "text"],
    },
    {
      name: "without thinking or text the questions go last",
      reply: [{ type: "worked_for", label: "x", ms: 1 } as Block],
      expected: ["worked_for", "b1"],
    },
  ])("$name", ({ reply, expected }) => {
    const merged = mergeQuestionMessages([msg("q1", [questions("b1")]), msg("r", reply)]);
    expect(ids(merged)).toEqual(["r"]);
    expect(kinds(merged[0])).toEqual(expected);
  });

  it.each([
    {
      name: "at the end of the list",
      list: [msg("r", [text("a")]), msg("q1", [questions("b1")]), msg("q2", [questions("b2")])],
    },
    {
      name: "before a user message",
      list: [msg("q1", [questions("b1")]), msg("u", [text("x")], { role: "user" })],
    },
    {
      name: "before another agent's reply",
      list: [msg("q1", [questions("b1")]), msg("d", [text("x")], { agent: "dev" })],
    },
  ])("leaves question-only messages alone $name", ({ list }) => {
    expect(mergeQuestionMessages(list)).toEqual(list);
  });
});
