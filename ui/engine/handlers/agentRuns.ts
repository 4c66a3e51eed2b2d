// Agent runs and their text: starts, tokens, ends, retries and errors.
import { useConversationStore } from "../../conversation/conversationStore";
import type { ConversationState } from "../../conversation/conversationStoreFactory";
import { useDesignerConversationStore } from "../../conversation/designerConversationStore";
import { newUuid } from "../../platform/uuid";
import { useProjectStore } from "../../platform/projectStore";
import { useDebugLogStore } from "../../shell/debugLogStore";
import { useNotificationPrefsStore } from "../../shell/notificationPrefsStore";
import { useCanvasStore } from "../../workspace/canvasStore";
import { useContextFillStore } from "../../workspace/contextFillStore";
import { useTestLiveStore } from "../../workspace/testLiveStore";
import { useTestSummaryStore } from "../../workspace/testSummaryStore";
import { startRun } from "../../shell/scopes";
import { startDevRun, tables } from "../dispatchTables";
import { settleHeldBackTools } from "./toolCalls";
import { windowEffects } from "../windowEffects";
import {
  cancelledMainEvent,
  clearNotices,
  dataAgent,
  envelopeAgent,
  isResearchInReview,
  markStreamingStarted,
  num,
  str,
  type Ctx,
  type Handler,
} from "./context";

const mainChat = () => useConversationStore.getState();
const designerChat = () => useDesignerConversationStore.getState();

function token(ctx: Ctx): void {
  const { data, now } = ctx;
  const agent = envelopeAgent(ctx);
  const text = str(data.text) ?? "";
  const reasoning = data.is_reasoning === true;
  const model = str(data.model);
  const channel = str(data.channel);
  const round = num(data.round);
  const modelLabel = str(data.model_label);

  if (agent === "main") {
    if (cancelledMainEvent(data)) return;
    const chat = ctx.chat;
    if (model && (channel === "exchange" || (channel === "final" && reasoning))) {
      clearNotices(chat);
      const id = chat.ensureStreamingMessage("main");
      markStreamingStarted(mainChat, now);
      const kind = channel === "exchange" && !reasoning ? "said" : "reasoning";
      chat.thinkingAppendText(id, model, round ?? 0, kind, text, modelLabel);
      return;
    }
    if (channel === "final" && chat.streamingMessageId !== null) {
      chat.thinkingFinish(chat.streamingMessageId);
    }
    if (reasoning) return;
    clearNotices(chat);
    const id = chat.ensureStreamingMessage("main");
    markStreamingStarted(mainChat, now);
    chat.addToken(id, text);
    return;
  }

  if (agent === "dev") {
    const dev = ctx.dev;
    if (dev.devPaused !== null) dev.setDevPaused(null);
    if (dev.devRetry !== null) dev.setDevRetry(null);
    const kind = reasoning ? "reasoning" : "said";
    dev.devThinkingAppend(model ?? "gemini", round ?? 1, kind, text, modelLabel);
    dev.streamReasonAppend(model ?? "gemini", round ?? 1, kind, text, modelLabel);
    dev.setDevActiveTab("reasoning", true);
    return;
  }

  if (isResearchInReview(ctx, agent)) {
    if (!reasoning) return;
    const id = ctx.chat.ensureStreamingMessage("research");
    markStreamingStarted(mainChat, now);
    ctx.chat.thinkingAppendText(id, "gemini", 1, "reasoning", text);
    return;
  }

  if (agent === "designer") {
    if (tables.designerCancelled) return;
    const chat = ctx.designer;
    const id = chat.ensureStreamingMessage("designer");
    markStreamingStarted(designerChat, now);
    if (reasoning) {
      chat.thinkingAppendText(id, "gemini", 1, "reasoning", text);
    } else {
      chat.thinkingFinish(id);
      chat.addToken(id, text);
    }
    return;
  }

  const name = agent ?? "unknown";
  const dev = ctx.dev;
  if (name === "planner" && dev.plannerRetry !== null) dev.setPlannerRetry(null);
  if (reasoning) dev.appendReasoning(name, text);
  else dev.appendContent(name, text);
}

function relayRound(ctx: Ctx): void {
  const { data } = ctx;
  const agent = dataAgent(ctx);
  const model = str(data.model);
  const label = str(data.label);
  if (agent === "main") {
    if (cancelledMainEvent(data)) return;
    const id = ctx.chat.ensureStreamingMessage("main");
    if (data.channel === "exchange") {
      ctx.chat.thinkingStartSegment(id, model ?? "gemini", num(data.round) ?? 0, label);
    } else {
      ctx.chat.thinkingFinish(id);
    }
  } else if (agent === "dev") {
    const round = num(data.round) ?? 1;
    ctx.dev.devThinkingSegment(model ?? "gemini", round, label);
    ctx.dev.streamReasonSegment(model ?? "gemini", round, label);
  }
}

function agentStart(ctx: Ctx): void {
  const { data, dev } = ctx;
  const agent = envelopeAgent(ctx) ?? "unknown";
  const run = str(data.run_id) ?? null;
  const researchInReview = isResearchInReview(ctx, agent);

  if (agent === "main") {
    tables.currentMainRun = run;
    tables.lastSeenMainRun = run;
    clearNotices(ctx.chat);
    ctx.chat.startStreaming(newUuid(), "main");
  } else if (agent === "dev") {
    dev.setDevPhaseActive(true);
    if (dev.devPaused !== null) dev.setDevPaused(null);
    if (dev.devRetry !== null) dev.setDevRetry(null);
    if (data.resumed === true) {
      dev.devThinkingSeam();
      dev.streamReasonSeam();
    } else {
      startDevRun();
      tables.liveCodeStreams.clear();
      tables.commandOutput.clear();
      dev.clearDevReasoning();
      dev.devThinkingReset();
      dev.clearStreamEvents();
    }
  } else if (researchInReview) {
    const id = newUuid();
    ctx.chat.startStreaming(id, "research");
    ctx.chat.thinkingStartSegment(id, "gemini", 1);
    return;
  } else if (agent === "designer") {
    // A new run: the last one's take-back ends with it.
    startRun("designer");
    clearNotices(ctx.designer);
    ctx.designer.startStreaming(newUuid(), "designer");
    ctx.designer.setInputDisabled(true);
    return;
  } else if (agent === "planner" || agent === "research") {
    dev.clearAgent(agent);
    if (agent === "planner" && dev.plannerRetry !== null) dev.setPlannerRetry(null);
  }
  dev.setActiveType(agent, "code");
}

/** Text of the message's text blocks, joined by newlines and trimmed. */
function replyText(chat: ConversationState, id: string | null): string {
  const message = id === null ? undefined : chat.messages.find((m) => m.id === id);
  if (!message) return "";
  return message.blocks
    .flatMap((block) => (block.type === "text" ? [block.content] : []))
    .join("\n")
    .trim();
}

/** Removes the streaming message when the run left nothing but its empty text block. */
function dropEmptyReply(chat: ConversationState): void {
  const id = chat.streamingMessageId;
  const message = id === null ? undefined : chat.messages.find((m) => m.id === id);
  const only = message?.blocks.length === 1 ? message.blocks[0] : undefined;
  if (id !== null && only?.type === "text" && only.content === "") chat.removeMessage(id);
}

function notifyMainDone(summary: string): void {
  if (!useNotificationPrefsStore.getState().agentDone) return;
  const pending = tables.pendingDevNotification;
  if (pending !== null) {
    tables.pendingDevNotification = null;
    let body: string;
    if (pending.stepNumber === null) body = "Step complete";
    else if (pending.stepTitle) body = `Step ${pending.stepNumber}: ${pending.stepTitle} complete`;
    else body = `Step ${pending.stepNumber} complete`;
    if (summary !== "") body += `\n${summary}`;
    const projectId = pending.projectId;
    windowEffects.postNotification("Developer Agent finished", body, () => {
      if (projectId !== null) windowEffects.openProject(projectId);
    });
    return;
  }
  if (summary === "") return;
  windowEffects.postNotification("Main Agent finished", summary, () => {
    const projectId = useProjectStore.getState().selectedProjectId;
    if (projectId !== null) windowEffects.openProject(projectId);
  });
}

function agentDone(ctx: Ctx): void {
  const { data, dev } = ctx;
  const agent = envelopeAgent(ctx) ?? "unknown";

  if (agent === "main") {
    const run = str(data.run_id);
    const current = tables.currentMainRun;
    const lastSeen = tables.lastSeenMainRun;
    // A late end of an older (cancelled) turn must not end the turn that runs now.
    if (run && lastSeen !== null && run !== lastSeen && run !== current && current !== null) return;
    const chat = ctx.chat;
    chat.thinkingFinishAll();
    chat.setPendingSummaryContext(null);
    const streamingId = mainChat().streamingMessageId;
    const ofThisRun = !run || run === current;
    if (streamingId !== null && ofThisRun) chat.trimStreamedRedrafts(streamingId);
    const summary = replyText(mainChat(), streamingId);
    if (ofThisRun) dropEmptyReply(mainChat());
    tables.currentMainRun = null;
    settleHeldBackTools("main");
    chat.interruptActiveShimmers();
    chat.stopStreaming();
    chat.setInputDisabled(false);
    chat.setAgentRetry(null);
    dev.clearAgent("main");
    notifyMainDone(summary);
    return;
  }
  if (agent === "dev") {
    dev.deactivateAgent("dev");
    dev.devThinkingFinish();
    dev.streamReasonFinish();
    if (dev.devRetry !== null) dev.setDevRetry(null);
    if (dev.devAgentRunning) dev.setDevAgentRunning(false);
    if (dev.devStatus === null) dev.setDevStatus("dev_complete");
    return;
  }
  if (isResearchInReview(ctx, agent)) {
    ctx.chat.thinkingFinishAll();
    ctx.chat.stopStreaming();
    return;
  }
  if (agent === "planner") {
    dev.deactivateAgent("planner");
    dev.setPlannerRun(null);
    dev.setPlannerRetry(null);
    dev.setUxStage(null);
    return;
  }
  if (agent === "designer") {
    const chat = ctx.designer;
    chat.setAgentRetry(null);
    chat.thinkingFinishAll();
    dropEmptyReply(designerChat());
    settleHeldBackTools("designer");
    chat.interruptActiveShimmers();
    chat.stopStreaming();
    chat.setInputDisabled(false);
    useCanvasStore.getState().quarvelLiveEnd(null);
    return;
  }
  dev.deactivateAgent(agent);
}

function agentPaused(ctx: Ctx): void {
  if (dataAgent(ctx) !== "dev") return;
  const { data, dev } = ctx;
  dev.setDevPaused({
    runId: str(data.run_id) ?? "",
    cause: str(data.cause),
    reason: str(data.reason),
    attempts: num(data.attempts),
  });
  dev.setDevRetry(null);
  if (!dev.devPhaseActive) dev.setDevPhaseActive(true);
}

function stopChat(chat: ConversationState, runId: string, error: string, now: number): void {
  chat.setAgentRetry(null);
  chat.setAgentStopped({ runId, error, at: now });
  chat.thinkingFinishAll();
  chat.stopStreaming();
}

function agentStopped(ctx: Ctx): void {
  const agent = dataAgent(ctx);
  const runId = str(ctx.data.run_id) ?? "";
  const error = str(ctx.data.error) ?? "";
  if (agent === "main") stopChat(ctx.chat, runId, error, ctx.now);
  else if (agent === "designer") {
    stopChat(ctx.designer, runId, error, ctx.now);
    ctx.designer.setInputDisabled(false);
  }
}

/** The test-agent id inside a testing run id "ta:<x>:<id…>:<n>". */
export function testAgentIdFromRun(runId: string | undefined): string {
  const pieces = (runId ?? "").split(":");
  if (pieces[0] !== "ta" || pieces.length < 4) return "";
  return pieces.slice(2, -1).join(":");
}

function agentRetry(ctx: Ctx): void {
  const { data, now } = ctx;
  const name = dataAgent(ctx) ?? "unknown";
  const attempt = num(data.attempt) ?? 0;
  const maxRetries = num(data.maxRetries) ?? 0;
  const delayMs = num(data.delayMs) ?? 0;
  const error = str(data.error) ?? "";
  const message = `Agent "${name}" retry ${attempt}/${maxRetries} in ${delayMs}ms: ${error}`;
  console.warn(`[WS] ${message}`);
  useDebugLogStore
    .getState()
    .addEntry("warning", message, data.isRateLimit === true ? "rate limit" : "agent retry");
  const record = { attempt, maxRetries, delayMs, error, detail: str(data.detail), at: now };
  switch (name) {
    case "dev":
      ctx.dev.setDevRetry(record);
      return;
    case "main":
      ctx.chat.setAgentRetry(record);
      ctx.chat.setAgentStopped(null);
      return;
    case "planner":
      ctx.dev.setPlannerRetry(record);
      return;
    case "designer":
      ctx.designer.setAgentRetry(record);
      ctx.designer.setAgentStopped(null);
      return;
    case "testing": {
      const taId = testAgentIdFromRun(str(data.run_id));
      if (taId === "") return;
      const report = { taId, attempt, maxRetries, error };
      useTestSummaryStore.getState().onRetry(report);
      if (ctx.role === "testlive") useTestLiveStore.getState().onRetry(report);
      return;
    }
    default:
      return;
  }
}

function modelSwitched(ctx: Ctx): void {
  const { data } = ctx;
  const text = (key: string) => String(data[key] ?? "");
  const message =
    `Switched "${dataAgent(ctx) ?? ""}" from ${text("from_provider")}/${text("from_model")} ` +
    `to fallback ${text("to_provider")}/${text("to_model")} after ${text("attempts")} failed ` +
    `attempts — due to: ${str(data.error) || "repeated failures"}`;
  console.warn(`[WS] ${message}`);
  useDebugLogStore.getState().addEntry("warning", message, "model fallback");
}

function engineError(ctx: Ctx): void {
  const source = dataAgent(ctx) ?? "server";
  const message = str(ctx.data.message) ?? "";
  console.error(`[WS] Error from ${source}:`, message);
  useDebugLogStore.getState().addEntry("error", message, `from ${source}`);
  if (source === "designer") {
    stopChat(ctx.designer, "", message, ctx.now);
    ctx.designer.setInputDisabled(false);
  }
}

function replySuggestion(ctx: Ctx): void {
  const chat = envelopeAgent(ctx) === "designer" ? ctx.designer : ctx.chat;
  if (chat.inputDisabled || chat.streamingMessageId !== null) return;
  const text = str(ctx.data.text) ?? "";
  chat.setReplySuggestion(text === "" ? null : text);
}

function agentWorked(ctx: Ctx): void {
  const { data } = ctx;
  ctx.chat.addMessage({
    // The line is drawn even when the Engine gave it no usable id.
    id: str(data.message_id) || newUuid(),
    role: "assistant",
    agent: "main",
    blocks: [{ type: "worked_for", label: str(data.label) ?? "", ms: num(data.ms) ?? 0 }],
    createdAt: new Date(ctx.now).toISOString(),
  });
}

export const agentRunHandlers: Record<string, Handler> = {
  token,
  relay_round: relayRound,
  relay_done_signal: () => undefined,
  agent_start: agentStart,
  agent_done: agentDone,
  agent_paused: agentPaused,
  agent_stopped: agentStopped,
  agent_retry: agentRetry,
  model_switched: modelSwitched,
  error: engineError,
  set_input_disabled: (ctx) => ctx.chat.setInputDisabled(ctx.data.disabled === true),
  reply_suggestion: replySuggestion,
  agent_worked: agentWorked,
  context_fill: (ctx) =>
    useContextFillStore
      .getState()
      .setFill(dataAgent(ctx) ?? "", num(ctx.data.tokens) ?? 0, num(ctx.data.budget) ?? 0),
};
