// One conversation store shape, used for the main chat and the designer chat.
import { create } from "zustand";
import { newUuid } from "../platform/uuid";
import { ownEntry } from "../engine/records";
import type {
  AgentQuestionsBlock,
  Block,
  GateStatus,
  ImageGenImage,
  ImageGenRecord,
  Message,
  Question,
  ShimmerStatusBlock,
  SummaryContext,
  TextKind,
  ThinkingBlock,
} from "./messageModel";
import { mergeQuestionMessages } from "./questionMerge";
import { trimRedrafts } from "./redraftTrim";
import {
  addSegmentImageGen,
  addSegmentTool,
  appendSegmentText,
  finishThinking,
  startSegment,
  trailingEmptyTextStart,
  updateSegmentTool,
  withThinkingBlock,
} from "./thinking";

export interface CompactCheckpoint {
  id: string;
  parentId: string | null;
  coversCount: number;
  depth: number;
}

export interface CompactionProgress {
  compactId: string;
  models: Record<string, unknown>;
  doneModels: Record<string, unknown> | null;
  targetPct: number;
  done: boolean;
}

export interface AgentRetry {
  attempt: number;
  maxRetries: number;
  delayMs: number;
  error: string;
  detail?: string;
  at: number;
}

export interface AgentStopped {
  runId: string;
  error: string;
  at: number;
}

export interface LastSentMessage {
  id: string;
  text: string;
  attachments?: unknown[];
}

/** Compaction checkpoint as the Engine lists it. */
export interface EngineCompact {
  id: string;
  parent_id?: string | null;
  covers_count?: number;
}

export interface ConversationFields {
  messages: Message[];
  inputDisabled: boolean;
  streamingMessageId: string | null;
  streamingStartedAt: number | null;
  lastSentMessage: LastSentMessage | null;
  hasMoreMessages: boolean;
  loadingMoreMessages: boolean;
  initialLoading: boolean;
  compacts: CompactCheckpoint[];
  expandedCompacts: Record<string, boolean>;
  compactSegments: Record<string, Message[]>;
  loadingSegments: Record<string, boolean>;
  compaction: CompactionProgress | null;
  agentRetry: AgentRetry | null;
  agentStopped: AgentStopped | null;
  replySuggestion: string | null;
  pendingSummaryContext: SummaryContext | null;
}

export interface ConversationActions {
  setMessages: (list: Message[]) => void;
  addMessage: (message: Message) => void;
  removeMessage: (id: string) => void;
  prependMessages: (list: Message[]) => void;
  markMessagesRevertedByIds: (ids: string[]) => void;
  unflagMessagesByIds: (ids: string[]) => void;
  removeMessagesByIds: (ids: string[]) => void;
  startStreaming: (id: string, agent: string) => void;
  ensureStreamingMessage: (agent: string) => string;
  addToken: (id: string, text: string) => void;
  stopStreaming: () => void;
  thinkingStartSegment: (id: string, model: string, round: number, label?: string) => void;
  thinkingAppendText: (
    id: string,
    model: string,
    round: number,
    kind: TextKind,
    text: string,
    label?: string,
  ) => void;
  thinkingToolStart: (
    id: string,
    model: string,
    round: number,
    callId: string,
    label: string,
    toolName?: string,
    segLabel?: string,
  ) => void;
  thinkingToolUpdate: (
    id: string,
    callId: string,
    label: string | undefined,
    active: boolean,
    isError?: boolean,
  ) => void;
  thinkingFinish: (id: string) => void;
  thinkingFinishAll: () => void;
  trimStreamedRedrafts: (id: string) => void;
  addBlockToMessage: (id: string, block: Block) => void;
  updateBlockInMessage: (id: string, index: number, block: Block) => void;
  updateShimmerLabel: (callId: string, text: string, subItems?: unknown) => void;
  updateShimmerStatus: (
    callId: string,
    text: string,
    active: boolean,
    isError?: boolean,
    output?: unknown,
    outputIsError?: boolean,
    toolMeta?: unknown,
    subItems?: unknown,
  ) => void;
  removeBlockByToolCallId: (callId: string) => void;
  interruptActiveShimmers: () => void;
  upsertStreamingQuestions: (id: string, callId: string, questions: Question[]) => void;
  finalizeStreamingQuestions: (id: string, batchId: string, questions: Question[]) => void;
  markAgentQuestionsAnswered: (batchId: string, answers: unknown) => void;
  updateRequestGateStatus: (requestId: string, status: GateStatus) => void;
  imageGenInsert: (id: string, gen: ImageGenRecord) => void;
  imageGenAddImage: (blockId: string, image: ImageGenImage) => void;
  imageGenSetState: (blockId: string, state: ImageGenRecord["state"]) => void;
  setCompacts: (list: EngineCompact[]) => void;
  addCompact: (entry: { id: string; coversCount: number; checkpointIndex: number }) => void;
  keepTailMessages: (n: number) => void;
  startCompaction: (id: string, models: Record<string, unknown>, targetPct: number) => void;
  finishCompaction: (models: Record<string, unknown> | null) => void;
  clearCompaction: () => void;
  toggleCompact: (id: string) => void;
  setCompactSegment: (id: string, list: Message[]) => void;
  setLoadingSegment: (id: string, loading: boolean) => void;
  setAgentRetry: (retry: AgentRetry | null) => void;
  setAgentStopped: (stopped: AgentStopped | null) => void;
  setReplySuggestion: (text: string | null) => void;
  setPendingSummaryContext: (context: SummaryContext | null) => void;
  setInputDisabled: (disabled: boolean) => void;
  setLastSentMessage: (message: LastSentMessage | null) => void;
  setStreamingStartedAt: (at: number | null) => void;
  setHasMoreMessages: (more: boolean) => void;
  setLoadingMoreMessages: (loading: boolean) => void;
  setInitialLoading: (loading: boolean) => void;
  clear: () => void;
}

export type ConversationState = ConversationFields & ConversationActions;

export function initialConversationFields(): ConversationFields {
  return {
    messages: [],
    inputDisabled: false,
    streamingMessageId: null,
    streamingStartedAt: null,
    lastSentMessage: null,
    hasMoreMessages: false,
    loadingMoreMessages: false,
    initialLoading: false,
    compacts: [],
    expandedCompacts: {},
    compactSegments: {},
    loadingSegments: {},
    compaction: null,
    agentRetry: null,
    agentStopped: null,
    replySuggestion: null,
    pendingSummaryContext: null,
  };
}

/** Index of the message with `id`; the streaming reply is usually last, so search from the end. */
function indexOfMessage(messages: Message[], id: string): number {
  for (let i = messages.length - 1; i >= 0; i -= 1) {
    if (messages[i]?.id === id) return i;
  }
  return -1;
}

/** The list with the message `id` replaced by `change(message)`; the same list when absent or unchanged. */
function updateMessage(
  messages: Message[],
  id: string,
  change: (message: Message) => Message,
): Message[] {
  const index = indexOfMessage(messages, id);
  if (index < 0) return messages;
  const message = messages[index] as Message;
  const updated = change(message);
  if (updated === message) return messages;
  const next = messages.slice();
  next[index] = updated;
  return next;
}

/** Applies `change` to every block of every message; keeps identities where nothing changed. */
function mapAllBlocks(messages: Message[], change: (block: Block) => Block): Message[] {
  let changed = false;
  const next = messages.map((message) => {
    let touched = false;
    const blocks = message.blocks.map((block) => {
      const updated = change(block);
      if (updated !== block) touched = true;
      return updated;
    });
    if (!touched) return message;
    changed = true;
    return { ...message, blocks };
  });
  return changed ? next : messages;
}

function withBlocks(message: Message, blocks: Block[]): Message {
  return blocks === message.blocks ? message : { ...message, blocks };
}

function finishMessageThinking(message: Message, now: number): Message {
  let touched = false;
  const blocks = message.blocks.map((block) => {
    if (block.type !== "thinking" || !block.live) return block;
    touched = true;
    return finishThinking(block, now);
  });
  return touched ? { ...message, blocks } : message;
}

export function createConversationStore() {
  return create<ConversationState>()((set, get) => {
    const newStreamingMessage = (id: string, agent: string): Message => {
      const blocks: Block[] = [];
      const summary = get().pendingSummaryContext;
      if (agent === "main" && summary) blocks.push({ ...summary, type: "step_summary" });
      blocks.push({ type: "text", content: "" });
      return { id, role: "assistant", agent, blocks, createdAt: new Date().toISOString() };
    };

    const changeMessage = (id: string, change: (message: Message) => Message) =>
      set((state) => {
        const messages = updateMessage(state.messages, id, change);
        return messages === state.messages ? state : { messages };
      });

    const changeAllBlocks = (change: (block: Block) => Block) =>
      set((state) => {
        const messages = mapAllBlocks(state.messages, change);
        return messages === state.messages ? state : { messages };
      });

    const changeThinking = (id: string, change: Parameters<typeof withThinkingBlock>[2]): void => {
      const now = Date.now();
      changeMessage(id, (message) =>
        withBlocks(message, withThinkingBlock(message.blocks, now, change)),
      );
    };

    return {
      ...initialConversationFields(),

      setMessages: (list) => set({ messages: mergeQuestionMessages(list) }),
      addMessage: (message) => set((state) => ({ messages: [...state.messages, message] })),
      removeMessage: (id) =>
        set((state) => ({ messages: state.messages.filter((message) => message.id !== id) })),
      // A page may overlap what is loaded (two requests from the same oldest message): an id
      // already shown is not added twice.
      prependMessages: (list) =>
        set((state) => {
          const shown = new Set(state.messages.map((m) => m.id));
          const older = list.filter((m) => !shown.has(m.id));
          return { messages: mergeQuestionMessages([...older, ...state.messages]) };
        }),
      markMessagesRevertedByIds: (ids) => {
        if (ids.length === 0) return;
        const wanted = new Set(ids);
        set((state) => ({
          messages: state.messages.map((m) =>
            wanted.has(m.id) ? { ...m, revertedTimeline: true } : m,
          ),
        }));
      },
      unflagMessagesByIds: (ids) => {
        if (ids.length === 0) return;
        const wanted = new Set(ids);
        set((state) => ({
          messages: state.messages.map((m) =>
            wanted.has(m.id) ? { ...m, revertedTimeline: false } : m,
          ),
        }));
      },
      removeMessagesByIds: (ids) => {
        if (ids.length === 0) return;
        const wanted = new Set(ids);
        set((state) => ({ messages: state.messages.filter((m) => !wanted.has(m.id)) }));
      },

      startStreaming: (id, agent) => {
        const state = get();
        if (indexOfMessage(state.messages, id) >= 0) {
          set({ streamingMessageId: id, streamingStartedAt: null, replySuggestion: null });
          return;
        }
        const message = newStreamingMessage(id, agent);
        set((s) => ({
          messages: [...s.messages, message],
          streamingMessageId: id,
          streamingStartedAt: null,
          replySuggestion: null,
          pendingSummaryContext: agent === "main" ? null : s.pendingSummaryContext,
        }));
      },
      ensureStreamingMessage: (agent) => {
        const { streamingMessageId, messages } = get();
        if (streamingMessageId === null) {
          const id = newUuid();
          get().startStreaming(id, agent);
          return id;
        }
        if (indexOfMessage(messages, streamingMessageId) < 0) {
          const message = newStreamingMessage(streamingMessageId, agent);
          set((s) => ({
            messages: [...s.messages, message],
            pendingSummaryContext: agent === "main" ? null : s.pendingSummaryContext,
          }));
        }
        return streamingMessageId;
      },
      addToken: (id, text) =>
        changeMessage(id, (message) => {
          const blocks = message.blocks.slice();
          const last = blocks[blocks.length - 1];
          if (last && last.type === "text") {
            blocks[blocks.length - 1] = { type: "text", content: last.content + text };
          } else {
            blocks.push({ type: "text", content: text });
          }
          return { ...message, blocks };
        }),
      stopStreaming: () =>
        set({ streamingMessageId: null, streamingStartedAt: null, lastSentMessage: null }),

      thinkingStartSegment: (id, model, round, label) =>
        changeThinking(id, (segments) => startSegment(segments, model, round, label)),
      thinkingAppendText: (id, model, round, kind, text, label) =>
        changeThinking(id, (segments) =>
          appendSegmentText(segments, model, round, kind, text, label),
        ),
      thinkingToolStart: (id, model, round, callId, label, toolName, segLabel) =>
        changeThinking(id, (segments) =>
          addSegmentTool(segments, model, round, callId, label, toolName, segLabel),
        ),
      thinkingToolUpdate: (id, callId, label, active, isError) =>
        changeMessage(id, (message) => {
          let touched = false;
          const blocks = message.blocks.map((block) => {
            if (block.type !== "thinking") return block;
            const segments = updateSegmentTool(block.segments, callId, label, active, isError);
            if (segments === block.segments) return block;
            touched = true;
            return { ...block, segments };
          });
          return touched ? { ...message, blocks } : message;
        }),
      thinkingFinish: (id) => {
        const now = Date.now();
        changeMessage(id, (message) => finishMessageThinking(message, now));
      },
      thinkingFinishAll: () => {
        const now = Date.now();
        set((state) => {
          let changed = false;
          const messages = state.messages.map((message) => {
            const updated = finishMessageThinking(message, now);
            if (updated !== message) changed = true;
            return updated;
          });
          return changed ? { messages } : state;
        });
      },
      trimStreamedRedrafts: (id) =>
        changeMessage(id, (message) => {
          for (let i = message.blocks.length - 1; i >= 0; i -= 1) {
            const block = message.blocks[i];
            if (block?.type !== "text") continue;
            const trimmed = trimRedrafts(block.content);
            if (trimmed === block.content) return message;
            const blocks = message.blocks.slice();
            blocks[i] = { type: "text", content: trimmed };
            return { ...message, blocks };
          }
          return message;
        }),

      addBlockToMessage: (id, block) =>
        changeMessage(id, (message) => ({ ...message, blocks: [...message.blocks, block] })),
      updateBlockInMessage: (id, index, block) =>
        changeMessage(id, (message) => {
          if (index < 0 || index >= message.blocks.length) return message;
          const blocks = message.blocks.slice();
          blocks[index] = block;
          return { ...message, blocks };
        }),
      updateShimmerLabel: (callId, text, subItems) =>
        changeAllBlocks((block) => {
          if (block.type !== "shimmer_status" || block.toolCallId !== callId) return block;
          const updated: ShimmerStatusBlock = { ...block, text };
          if (subItems !== undefined) updated.subItems = subItems;
          return updated;
        }),
      updateShimmerStatus: (
        callId,
        text,
        active,
        isError = false,
        output,
        outputIsError,
        toolMeta,
        subItems,
      ) =>
        changeAllBlocks((block) => {
          if (block.type !== "shimmer_status" || block.toolCallId !== callId) return block;
          // A result that lands after the run ended (its display was held back) is not an
          // interruption: the tool finished.
          const updated: ShimmerStatusBlock = {
            ...block,
            text,
            active,
            isError,
            output,
            outputIsError,
            toolMeta,
          };
          if (subItems !== undefined) updated.subItems = subItems;
          delete updated.interrupted;
          return updated;
        }),
      removeBlockByToolCallId: (callId) =>
        set((state) => {
          let changed = false;
          const messages = state.messages.map((message) => {
            const blocks = message.blocks.filter(
              (block) =>
                !(
                  (block.type === "shimmer_status" && block.toolCallId === callId) ||
                  (block.type === "agent_questions" &&
                    block.callId === callId &&
                    block.status === "streaming")
                ),
            );
            if (blocks.length === message.blocks.length) return message;
            changed = true;
            return { ...message, blocks };
          });
          return changed ? { messages } : state;
        }),
      interruptActiveShimmers: () =>
        changeAllBlocks((block) =>
          block.type === "shimmer_status" && block.active
            ? { ...block, active: false, interrupted: true }
            : block,
        ),

      upsertStreamingQuestions: (id, callId, questions) =>
        changeMessage(id, (message) => {
          const block: AgentQuestionsBlock = {
            type: "agent_questions",
            batchId: callId,
            callId,
            blocking: true,
            questions,
            status: "streaming",
          };
          const index = message.blocks.findIndex(
            (b) => b.type === "agent_questions" && b.callId === callId,
          );
          const blocks = message.blocks.slice();
          if (index >= 0) blocks[index] = block;
          else blocks.push(block);
          return { ...message, blocks };
        }),
      finalizeStreamingQuestions: (id, batchId, questions) =>
        changeMessage(id, (message) => {
          const index = message.blocks.findIndex(
            (b) => b.type === "agent_questions" && b.status === "streaming",
          );
          const previous = index >= 0 ? (message.blocks[index] as AgentQuestionsBlock) : null;
          const block: AgentQuestionsBlock = {
            type: "agent_questions",
            batchId,
            blocking: true,
            questions,
            status: "pending",
          };
          if (previous?.callId !== undefined) block.callId = previous.callId;
          const blocks = message.blocks.slice();
          if (index >= 0) blocks[index] = block;
          else blocks.push(block);
          return { ...message, blocks };
        }),
      markAgentQuestionsAnswered: (batchId, answers) =>
        changeAllBlocks((block) =>
          block.type === "agent_questions" && block.batchId === batchId
            ? { ...block, status: "answered", answers }
            : block,
        ),
      updateRequestGateStatus: (requestId, status) => {
        changeAllBlocks((block) =>
          block.type === "request_gate" && block.requestId === requestId
            ? { ...block, status }
            : block,
        );
        if (status !== "accepted") set({ inputDisabled: false });
      },

      imageGenInsert: (id, gen) =>
        changeMessage(id, (message) => {
          let thinking = -1;
          for (let i = message.blocks.length - 1; i >= 0; i -= 1) {
            const block = message.blocks[i];
            if (block?.type === "thinking" && block.segments.length > 0) {
              thinking = i;
              break;
            }
          }
          const blocks = message.blocks.slice();
          if (thinking >= 0) {
            const block = blocks[thinking] as ThinkingBlock;
            blocks[thinking] = { ...block, segments: addSegmentImageGen(block.segments, gen) };
          } else {
            blocks.splice(trailingEmptyTextStart(blocks), 0, { ...gen, type: "image_gen" });
          }
          return { ...message, blocks };
        }),
      imageGenAddImage: (blockId, image) => {
        const add = (gen: ImageGenRecord): ImageGenRecord =>
          gen.images.some((i) => i.index === image.index)
            ? gen
            : { ...gen, images: [...gen.images, image] };
        changeAllBlocks((block) => mapImageGen(block, blockId, add));
      },
      imageGenSetState: (blockId, state) =>
        changeAllBlocks((block) =>
          mapImageGen(block, blockId, (gen) => (gen.state === state ? gen : { ...gen, state })),
        ),

      setCompacts: (list) =>
        set({
          compacts: list.map((entry, position) => ({
            id: entry.id,
            parentId: entry.parent_id ?? null,
            coversCount: entry.covers_count ?? 0,
            depth: position + 1,
          })),
          expandedCompacts: {},
          compactSegments: {},
          loadingSegments: {},
        }),
      addCompact: ({ id, coversCount, checkpointIndex }) =>
        set((state) => {
          if (state.compacts.some((c) => c.id === id)) return state;
          const parent = state.compacts[state.compacts.length - 1];
          return {
            compacts: [
              ...state.compacts,
              { id, parentId: parent ? parent.id : null, coversCount, depth: checkpointIndex },
            ],
          };
        }),
      keepTailMessages: (n) =>
        set((state) => ({ messages: n <= 0 ? [] : state.messages.slice(-n) })),
      startCompaction: (id, models, targetPct) =>
        set({ compaction: { compactId: id, models, doneModels: null, targetPct, done: false } }),
      finishCompaction: (models) =>
        set((state) =>
          state.compaction
            ? { compaction: { ...state.compaction, doneModels: models, done: true } }
            : state,
        ),
      clearCompaction: () => set({ compaction: null }),
      toggleCompact: (id) =>
        set((state) => ({
          expandedCompacts: {
            ...state.expandedCompacts,
            [id]: ownEntry(state.expandedCompacts, id) !== true,
          },
        })),
      setCompactSegment: (id, list) =>
        set((state) => ({
          compactSegments: { ...state.compactSegments, [id]: mergeQuestionMessages(list) },
          loadingSegments: { ...state.loadingSegments, [id]: false },
        })),
      setLoadingSegment: (id, loading) =>
        set((state) => ({ loadingSegments: { ...state.loadingSegments, [id]: loading } })),

      setAgentRetry: (agentRetry) => set({ agentRetry }),
      setAgentStopped: (agentStopped) => set({ agentStopped }),
      setReplySuggestion: (replySuggestion) => set({ replySuggestion }),
      setPendingSummaryContext: (pendingSummaryContext) => set({ pendingSummaryContext }),
      setInputDisabled: (inputDisabled) => set({ inputDisabled }),
      setLastSentMessage: (lastSentMessage) => set({ lastSentMessage }),
      setStreamingStartedAt: (streamingStartedAt) => set({ streamingStartedAt }),
      setHasMoreMessages: (hasMoreMessages) => set({ hasMoreMessages }),
      setLoadingMoreMessages: (loadingMoreMessages) => set({ loadingMoreMessages }),
      setInitialLoading: (initialLoading) => set({ initialLoading }),
      clear: () => set(initialConversationFields()),
    };
  });
}

function mapImageGen(
  block: Block,
  blockId: string,
  change: (gen: ImageGenRecord) => ImageGenRecord,
): Block {
  if (block.type === "image_gen") {
    if (block.blockId !== blockId) return block;
    const updated = change(block);
    return updated === block ? block : { ...updated, type: "image_gen" };
  }
  if (block.type !== "thinking") return block;
  let touched = false;
  const segments = block.segments.map((segment) => {
    let segTouched = false;
    const items = segment.items.map((item) => {
      if (item.kind !== "image_gen" || item.gen.blockId !== blockId) return item;
      const gen = change(item.gen);
      if (gen === item.gen) return item;
      segTouched = true;
      return { ...item, gen };
    });
    if (!segTouched) return segment;
    touched = true;
    return { ...segment, items };
  });
  return touched ? { ...block, segments } : block;
}

export type ConversationStore = ReturnType<typeof createConversationStore>;
