import { beforeEach, describe, expect, it } from "vitest";
import { createConversationStore } from "./conversationStoreFactory";
import type { Block, ImageGenRecord, Message } from "./messageModel";

let store: ReturnType<typeof createConversationStore>;
const state = () => store.getState();
const blocksOf = (id: string) => state().messages.find((m) => m.id === id)?.blocks ?? [];

function message(id: string, blocks: Block[] = [{ type: "text", content: "x" }]): Message {
  return { id, role: "assistant", agent: "main", blocks, createdAt: "2024-01-01T00:00:00Z" };
}

const gen = (blockId: string): ImageGenRecord => ({ blockId, state: "pending", images: [] });

beforeEach(() => {
  store = createConversationStore();
});

describe("streaming", () => {
  it("startStreaming with an existing id marks it streaming without adding a message", () => {
    state().setMessages([message("a")]);
    state().setReplySuggestion("next?");
    state().startStreaming("a", "main");
    expect(state().messages).toHaveLength(1);
    expect(state().streamingMessageId).toBe("a");
    expect(state().replySuggestion).toBeNull();
  });

  it("a new main reply starts with the pending step summary, which is used up", () => {
    state().setPendingSummaryContext({ steps: [{ step: 2, title: "Login" }], batch: false });
    state().startStreaming("r", "main");
    expect(blocksOf("r")).toEqual([
      { type: "step_summary", steps: [{ step: 2, title: "Login" }], batch: false },
      { type: "text", content: "" },
    ]);
    expect(state().pendingSummaryContext).toBeNull();
  });

  it("ensureStreamingMessage reuses the streaming message and re-adds one that went missing", () => {
    const id = state().ensureStreamingMessage("main");
    expect(state().ensureStreamingMessage("main")).toBe(id);
    state().removeMessage(id);
    expect(state().ensureStreamingMessage("main")).toBe(id);
    expect(state().messages.map((m) => m.id)).toEqual([id]);
  });

  it("tokens extend the last text block and start a new one after any other block", () => {
    state().startStreaming("r", "main");
    state().addToken("r", "Hel");
    state().addToken("r", "lo");
    state().addBlockToMessage("r", {
      type: "shimmer_status",
      toolCallId: "c",
      text: "Read",
      active: true,
    });
    state().addToken("r", "More");
    expect(blocksOf("r").map((b) => (b.type === "text" ? b.content : b.type))).toEqual([
      "Hello",
      "shimmer_status",
      "More",
    ]);
  });

  it("thinking goes before the empty text of a fresh reply and finishes with a duration", () => {
    state().startStreaming("r", "main");
    state().thinkingAppendText("r", "gemini", 0, "reasoning", "hmm");
    expect(blocksOf("r").map((b) => b.type)).toEqual(["thinking", "text"]);
    state().thinkingFinishAll();
    const block = blocksOf("r")[0];
    expect(block?.type === "thinking" && !block.live && block.durationMs !== undefined).toBe(true);
  });

  it("trimStreamedRedrafts cleans only the last text block", () => {
    const body =
      "I updated the settings page so the save button now stays disabled until the form is valid. " +
      "The validation runs on every change and shows inline errors.";
    state().setMessages([
      message("r", [
        { type: "text", content: `${body}\nthe validation runs on every` },
        { type: "worked_for", label: "1s", ms: 1 },
      ]),
    ]);
    state().trimStreamedRedrafts("r");
    expect(blocksOf("r")[0]).toEqual({ type: "text", content: body });
  });
});

describe("tool and question blocks", () => {
  it("removes a call's shimmer and its streaming questions, not answered ones", () => {
    state().setMessages([
      message("r", [
        { type: "shimmer_status", toolCallId: "c", text: "x", active: true },
        {
          type: "agent_questions",
          batchId: "c",
          callId: "c",
          blocking: true,
          questions: [],
          status: "streaming",
        },
        {
          type: "agent_questions",
          batchId: "b",
          callId: "c",
          blocking: true,
          questions: [],
          status: "answered",
        },
      ]),
    ]);
    state().removeBlockByToolCallId("c");
    expect(blocksOf("r").map((b) => b.type === "agent_questions" && b.status)).toEqual([
      "answered",
    ]);
  });

  it("interrupts active shimmers only", () => {
    state().setMessages([
      message("r", [
        { type: "shimmer_status", toolCallId: "a", text: "x", active: true },
        { type: "shimmer_status", toolCallId: "b", text: "y", active: false },
      ]),
    ]);
    state().interruptActiveShimmers();
    expect(blocksOf("r")).toEqual([
      { type: "shimmer_status", toolCallId: "a", text: "x", active: false, interrupted: true },
      { type: "shimmer_status", toolCallId: "b", text: "y", active: false },
    ]);
    // A result held back for display lands after the run's end: the tool did finish.
    state().updateShimmerStatus("a", "done", false);
    expect(blocksOf("r")[0]).not.toHaveProperty("interrupted");
  });

  it("streaming questions are finalized in place, then answered by batch id", () => {
    state().startStreaming("r", "main");
    state().upsertStreamingQuestions("r", "call", [{ type: "text", question: "A?" }]);
    state().upsertStreamingQuestions("r", "call", [
      { type: "text", question: "A?" },
      { type: "text", question: "B?" },
    ]);
    state().finalizeStreamingQuestions("r", "batch", [{ type: "text", question: "A?" }]);
    state().markAgentQuestionsAnswered("batch", { q: 1 });
    const questions = blocksOf("r").filter((b) => b.type === "agent_questions");
    expect(questions).toEqual([
      {
        type: "agent_questions",
        batchId: "batch",
        callId: "call",
        blocking: true,
        questions: [{ type: "text", question: "A?" }],
        status: "answered",
        answers: { q: 1 },
      },
    ]);
  });

  it.each([
    { status: "accepted" as const, disabled: true },
    { status: "denied" as const, disabled: false },
  ])("resolving a gate as $status leaves the input disabled: $disabled", ({ status, disabled }) => {
    state().setMessages([
      message("g", [
        {
          type: "request_gate",
          requestId: "q",
          requestType: "x",
          displayData: {},
          status: "pending",
        },
      ]),
    ]);
    state().setInputDisabled(true);
    state().updateRequestGateStatus("q", status);
    expect(state().inputDisabled).toBe(disabled);
    expect(blocksOf("g")[0]).toMatchObject({ status });
  });
});

describe("image generation", () => {
  it("becomes an item of the last thinking segment when the reply is thinking", () => {
    state().startStreaming("r", "main");
    state().thinkingStartSegment("r", "gemini", 0);
    state().imageGenInsert("r", gen("g"));
    state().imageGenAddImage("g", { index: 0, basename: "a.png" });
    state().imageGenAddImage("g", { index: 0, basename: "dup.png" });
    state().imageGenSetState("g", "done");
    const block = blocksOf("r")[0];
    const item = block?.type === "thinking" ? block.segments[0]?.items[0] : undefined;
    expect(item).toEqual({
      kind: "image_gen",
      gen: { blockId: "g", state: "done", images: [{ index: 0, basename: "a.png" }] },
    });
  });

  it("is its own block before the trailing empty text otherwise", () => {
    state().startStreaming("r", "main");
    state().imageGenInsert("r", gen("g"));
    expect(blocksOf("r").map((b) => b.type)).toEqual(["image_gen", "text"]);
  });
});

describe("compaction", () => {
  it("lists checkpoints by depth and chains new ones to the last", () => {
    state().toggleCompact("old");
    state().setCompacts([
      { id: "c1", covers_count: 10 },
      { id: "c2", parent_id: "c1" },
    ]);
    state().addCompact({ id: "c3", coversCount: 4, checkpointIndex: 3 });
    state().addCompact({ id: "c3", coversCount: 9, checkpointIndex: 9 });
    expect(state().compacts).toEqual([
      { id: "c1", parentId: null, coversCount: 10, depth: 1 },
      { id: "c2", parentId: "c1", coversCount: 0, depth: 2 },
      { id: "c3", parentId: "c2", coversCount: 4, depth: 3 },
    ]);
    expect(state().expandedCompacts).toEqual({});
  });

  it.each([
    { n: 2, kept: ["b", "c"] },
    { n: 0, kept: [] },
    { n: -1, kept: [] },
  ])("keepTailMessages($n) keeps $kept", ({ n, kept }) => {
    state().setMessages([message("a"), message("b"), message("c")]);
    state().keepTailMessages(n);
    expect(state().messages.map((m) => m.id)).toEqual(kept);
  });

  it("finishCompaction only completes a running compaction", () => {
    state().finishCompaction({ m: 1 });
    expect(state().compaction).toBeNull();
    state().startCompaction("k", { m: 0 }, 70);
    state().finishCompaction({ m: 1 });
    expect(state().compaction).toEqual({
      compactId: "k",
      models: { m: 0 },
      doneModels: { m: 1 },
      targetPct: 70,
      done: true,
    });
  });
});
