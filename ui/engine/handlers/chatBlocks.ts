// Questions, request gates and the blocks the Engine attaches to the chat.
import type { Block, DiffBlock, Question, RequestGateBlock } from "../../conversation/messageModel";
import { useQuestionBatchStore } from "../../conversation/questionBatchStore";
import { useConfigStore } from "../../platform/configStore";
import { useSecretsStore } from "../../platform/secretsStore";
import { changedNothing } from "../../workspace/config/settingsDiff";
import { tables } from "../dispatchTables";
import { gateMessage } from "./convert";
import {
  envelopeAgent,
  isRecord,
  list,
  num,
  str,
  targetMessageId,
  type Ctx,
  type Data,
  type Handler,
} from "./context";

/** The batch's questions as the Engine sent them; the cards check each one. */
function questionsOf(value: unknown): Question[] {
  return list(value).filter(isRecord) as Question[];
}

function questionsOpen(ctx: Ctx): void {
  const { data, now, dev } = ctx;
  const target = str(data.target) ?? envelopeAgent(ctx);
  const batchId = str(data.batch_id) ?? "";
  const questions = questionsOf(data.questions);
  const batches = useQuestionBatchStore.getState();
  if (target === "main") {
    const streamingId = ctx.chat.streamingMessageId;
    if (streamingId !== null) ctx.chat.finalizeStreamingQuestions(streamingId, batchId, questions);
    tables.questionBuffers.clear();
    batches.setPendingMain(batchId, questions);
    return;
  }
  if (target !== "dev") return;
  const blocking = data.blocking === true;
  batches.addDevBatch({ batchId, blocking, questions });
  const live = tables.liveDevQuestionCall;
  if (live !== null) {
    tables.questionBuffers.delete(live);
    batches.clear(`live-${live}`);
    dev.updateStreamEvent(`q-live-${live}`, { id: `q-${batchId}`, batchId, blocking });
  } else {
    dev.pushStreamEvent({
      kind: "question",
      id: `q-${batchId}`,
      batchId,
      blocking,
      status: "pending",
      createdAt: now,
    });
  }
  tables.liveDevQuestionCall = null;
  dev.setDevActiveTab("questions", true);
}

function questionsAnswered(ctx: Ctx): void {
  const batchId = str(ctx.data.batch_id);
  const answers = ctx.data.answers;
  if (envelopeAgent(ctx) === "main" || batchId !== undefined) {
    ctx.chat.markAgentQuestionsAnswered(batchId ?? "", answers);
  }
  if (batchId === undefined) return;
  useQuestionBatchStore.getState().markAnswered(batchId, answers);
  ctx.dev.updateStreamEvent(`q-${batchId}`, { status: "answered" });
}

function addToTarget(ctx: Ctx, block: Block): void {
  const target = targetMessageId(ctx.chat);
  if (target !== null) ctx.chat.addBlockToMessage(target, block);
}

function requestGate(ctx: Ctx): void {
  const { data } = ctx;
  const requestId = str(data.request_id);
  // A gate without an id could never be answered and would lock the input for good.
  if (!requestId) {
    console.warn("[WS] request_gate without a request id left out");
    return;
  }
  const block: RequestGateBlock = {
    type: "request_gate",
    requestId,
    requestType: str(data.request_type) ?? "",
    displayData: isRecord(data.display_data) ? data.display_data : {},
    status: "pending",
  };
  const target = targetMessageId(ctx.chat);
  if (target !== null) ctx.chat.addBlockToMessage(target, block);
  // With nothing to attach to (an empty chat, a snapshot still landing) the gate is a message of
  // its own, as a snapshot makes one, so the locked input always has its Accept and Decline.
  else ctx.chat.addMessage(gateMessage(requestId, block, new Date(ctx.now).toISOString()));
  ctx.chat.setInputDisabled(true);
}

function requestResolved(ctx: Ctx): void {
  const accepted = ctx.data.accepted === true;
  ctx.chat.updateRequestGateStatus(
    str(ctx.data.request_id) ?? "",
    accepted ? "accepted" : "denied",
  );
  if (!accepted) ctx.chat.setInputDisabled(false);
}

function fileDiff(ctx: Ctx): void {
  const { data } = ctx;
  const block: DiffBlock = {
    type: "diff",
    filename: str(data.filename) ?? "",
    hunks: list(data.hunks),
    added: num(data.added) ?? 0,
    removed: num(data.removed) ?? 0,
  };
  const target = targetMessageId(ctx.chat);
  if (target === null) return;
  const message = ctx.chat.messages.find((m) => m.id === target);
  const loading = message?.blocks.findIndex((b) => b.type === "diff" && b.loading === true) ?? -1;
  if (loading >= 0) ctx.chat.updateBlockInMessage(target, loading, block);
  else ctx.chat.addBlockToMessage(target, block);
}

// A map, so an extension like ".constructor" finds nothing inherited.
const MEDIA_TYPES = new Map([
  ["png", "image/png"],
  ["jpg", "image/jpeg"],
  ["jpeg", "image/jpeg"],
  ["webp", "image/webp"],
  ["gif", "image/gif"],
]);

export function imageMediaType(filename: string): string {
  const dot = filename.lastIndexOf(".");
  const ext = dot >= 0 ? filename.slice(dot + 1).toLowerCase() : "";
  return MEDIA_TYPES.get(ext) ?? "image/png";
}

function generatedImages(ctx: Ctx): void {
  for (const entry of list(ctx.data.images)) {
    const image: Data = isRecord(entry) ? entry : {};
    const filename = str(image.filename) ?? "";
    addToTarget(ctx, {
      type: "image",
      filename,
      path: str(image.path) ?? "",
      media_type: imageMediaType(filename),
    });
  }
}

function imageGenStart(ctx: Ctx): void {
  const { data } = ctx;
  const cancelWindowSecs = num(data.cancel_window_secs) ?? 0;
  const id = ctx.chat.ensureStreamingMessage("main");
  ctx.chat.imageGenInsert(id, {
    blockId: str(data.block_id) ?? "",
    state: "pending",
    prompt: str(data.prompt),
    count: num(data.count),
    transparent: data.transparent === true,
    model: str(data.model),
    specs: data.specs,
    cancelWindowSecs,
    cancelDeadlineMs: (num(data.started_at) ?? ctx.now) + cancelWindowSecs * 1000,
    images: [],
  });
}

function imageReady(ctx: Ctx): void {
  const { data } = ctx;
  ctx.chat.imageGenAddImage(str(data.block_id) ?? "", {
    index: num(data.index) ?? 0,
    model: str(data.model),
    transparent: data.transparent === true,
    relPath: str(data.rel_path),
    basename: str(data.basename),
  });
}

function settingsUpdated(kind: "config" | "secrets"): Handler {
  return (ctx) => {
    const { data } = ctx;
    const store = (kind === "config" ? useConfigStore : useSecretsStore).getState();
    store.applyUpdate(
      isRecord(data.values) ? data.values : {},
      isRecord(data.schema) ? data.schema : {},
    );
    if (changedNothing(data.diff)) return;
    const block: Block = { type: `${kind}_diff`, agent: str(data.agent), diff: data.diff };
    const messageId = str(data.new_message_id);
    if (messageId) {
      ctx.chat.addMessage({
        id: messageId,
        role: "assistant",
        agent: "dev",
        blocks: [block],
        createdAt: str(data.new_message_created_at) ?? new Date(ctx.now).toISOString(),
      });
    } else {
      addToTarget(ctx, block);
    }
  };
}

function settingsState(kind: "config" | "secrets"): Handler {
  return (ctx) => {
    const store = (kind === "config" ? useConfigStore : useSecretsStore).getState();
    const { data } = ctx;
    store.setState(
      isRecord(data.values) ? data.values : {},
      isRecord(data.schema) ? data.schema : {},
    );
  };
}

function settingsWriting(kind: "config" | "secrets"): Handler {
  return (ctx) => {
    const store = (kind === "config" ? useConfigStore : useSecretsStore).getState();
    store.setWriting(ctx.data.started === true ? (str(ctx.data.agent) ?? ctx.agent ?? "") : null);
  };
}

export const chatBlockHandlers: Record<string, Handler> = {
  questions_open: questionsOpen,
  questions_answered: questionsAnswered,
  questions_cleared: (ctx) => useQuestionBatchStore.getState().clear(str(ctx.data.batch_id) ?? ""),
  request_gate: requestGate,
  request_resolved: requestResolved,
  file_diff: fileDiff,
  norb_wiki: (ctx) =>
    addToTarget(ctx, {
      type: "norb_wiki",
      topic: str(ctx.data.topic),
      title: str(ctx.data.title),
      content: str(ctx.data.content),
      found: ctx.data.found === true,
    }),
  generated_images: generatedImages,
  image_gen_start: imageGenStart,
  image_gen_image_ready: imageReady,
  image_gen_done: (ctx) => ctx.chat.imageGenSetState(str(ctx.data.block_id) ?? "", "done"),
  image_gen_cancelled: (ctx) =>
    ctx.chat.imageGenSetState(str(ctx.data.block_id) ?? "", "cancelled"),
  config_updated: settingsUpdated("config"),
  secrets_updated: settingsUpdated("secrets"),
  config_state: settingsState("config"),
  secrets_state: settingsState("secrets"),
  config_writing: settingsWriting("config"),
  secrets_writing: settingsWriting("secrets"),
};
