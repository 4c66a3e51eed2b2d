// Tool calls of every agent and the output of the commands they run.
import { useConversationStore } from "../../conversation/conversationStore";
import type { ConversationState } from "../../conversation/conversationStoreFactory";
import { useDesignerConversationStore } from "../../conversation/designerConversationStore";
import type { Question } from "../../conversation/messageModel";
import { extractQuestions } from "../../conversation/questionExtract";
import { useQuestionBatchStore } from "../../conversation/questionBatchStore";
import {
  baseName,
  languageOf,
  stripRunning,
  toolDisplayName,
  toolFilePath,
} from "../../conversation/toolLabels";
import { newUuid } from "../../platform/uuid";
import { useTerminalStore } from "../../shell/terminalStore";
import { useCanvasStore } from "../../workspace/canvasStore";
import { capOutput } from "../../workspace/devStore";
import { useDevSummaryStore } from "../../workspace/devSummaryStore";
import { tables } from "../dispatchTables";
import {
  cancelledMainEvent,
  clearNotices,
  envelopeAgent,
  isRecord,
  isResearchInReview,
  list,
  num,
  runLater,
  str,
  type Ctx,
  type Data,
  type Handler,
} from "./context";

/** A tool shimmer stays active at least this long, so fast tools still read as work. */
export const SHIMMER_MIN_MS = 600;

const mainChat = () => useConversationStore.getState();
const designerChat = () => useDesignerConversationStore.getState();

function shimmerBlock(callId: string, toolName: string, label: string, subItems: unknown) {
  const block = {
    type: "shimmer_status" as const,
    toolCallId: callId,
    toolName,
    text: label,
    active: true,
  };
  return subItems !== undefined ? { ...block, subItems } : block;
}

function toolStart(ctx: Ctx): void {
  const { data, now, dev } = ctx;
  const agent = envelopeAgent(ctx);
  const callId = str(data.call_id) ?? "";
  const toolName = str(data.tool_name) ?? "";
  const label = str(data.label) ?? "";
  const model = str(data.model);
  const round = num(data.round);
  const modelLabel = str(data.model_label);
  const commandInfo = isRecord(data.command_info) ? data.command_info : undefined;

  if ((agent === "dev" || agent === "designer") && commandInfo) {
    dev.addQuarvelSession({
      id: callId,
      agent,
      command: str(commandInfo.command) ?? "",
      timeoutS: num(commandInfo.timeout_s),
      output: "",
      startTime: now,
    });
  }

  if (agent === "main") {
    const chat = ctx.chat;
    clearNotices(chat);
    if (toolName === "ask_questions") {
      if (chat.streamingMessageId !== null) chat.thinkingFinish(chat.streamingMessageId);
      tables.questionBuffers.set(callId, "");
      return;
    }
    if (toolName === "think" || toolName === "create_image") return;
    if (model && data.channel === "exchange") {
      if (cancelledMainEvent(data)) return;
      if (!tables.exchangeWriteCalls.has(callId)) {
        const id = chat.ensureStreamingMessage("main");
        chat.thinkingToolStart(id, model, round ?? 0, callId, label, toolName, modelLabel);
      }
      return;
    }
    const written = tables.exchangeWriteCalls.has(callId);
    if (!written) tables.shimmerStarts.set(callId, now);
    const streamingId = chat.streamingMessageId;
    if (streamingId !== null) {
      chat.thinkingFinish(streamingId);
      if (!written) {
        chat.addBlockToMessage(streamingId, shimmerBlock(callId, toolName, label, data.sub_items));
      }
      if (toolName === "update_notes") {
        chat.addBlockToMessage(streamingId, {
          type: "diff",
          filename: "notes",
          hunks: [],
          loading: true,
        });
      }
    }
    return;
  }

  if (agent === "dev") {
    devToolStart(ctx, callId, toolName, label, model, round, modelLabel, commandInfo);
    return;
  }

  if (isResearchInReview(ctx, agent)) {
    const id = ctx.chat.ensureStreamingMessage("research");
    ctx.chat.thinkingToolStart(id, "gemini", 1, callId, label, toolName);
    return;
  }

  if (agent === "designer") {
    if (toolName === "done" || toolName === "think" || tables.designerCancelled) return;
    const chat = ctx.designer;
    const id = chat.ensureStreamingMessage("designer");
    tables.shimmerStarts.set(callId, now);
    chat.thinkingFinish(id);
    chat.addBlockToMessage(id, shimmerBlock(callId, toolName, label, data.sub_items));
    return;
  }

  const name = agent ?? "unknown";
  if (toolName === "create_file") dev.setActiveType(name, "code");
  else dev.setToolActivity(name, label);
}

function devToolStart(
  ctx: Ctx,
  callId: string,
  toolName: string,
  label: string,
  model: string | undefined,
  round: number | undefined,
  modelLabel: string | undefined,
  commandInfo: Data | undefined,
): void {
  const { data, now, dev } = ctx;
  const display = toolDisplayName(toolName);
  dev.devThinkingTool(model ?? "gemini", round ?? 1, callId, label, toolName, modelLabel);
  dev.noteDevToolForReasoning();
  dev.addDevTool(display, label);
  const activityId = newUuid();
  tables.devToolCalls.set(callId, {
    toolName: display,
    label,
    activityId,
    startTime: now,
    hadContentStream: false,
  });
  dev.addDevActivity({
    id: activityId,
    toolName: display,
    label,
    timestamp: now,
    status: "active",
  });

  const isWrite = display === "Write" || display === "Edit";
  const filePath = toolFilePath(data.file_path, label);
  const command = stripRunning(label);
  if (display === "Bash") {
    const event = {
      kind: "terminal" as const,
      id: callId,
      command,
      output: "",
      status: "running" as const,
      createdAt: now,
    };
    const timeoutS = commandInfo ? num(commandInfo.timeout_s) : undefined;
    dev.pushStreamEvent(timeoutS !== undefined ? { ...event, timeoutS } : event);
  } else if (isWrite) {
    if (tables.liveCodeStreams.has(callId)) dev.updateStreamEvent(callId, { filePath });
    else {
      dev.pushStreamEvent({
        kind: "code",
        id: callId,
        filePath,
        content: "",
        status: "streaming",
        writing: true,
        createdAt: now,
      });
    }
  } else {
    dev.streamReasonTool(model ?? "gemini", round ?? 1, callId, label, toolName, modelLabel);
  }

  if (isWrite) {
    dev.setDevCurrentFile({ name: filePath, language: languageOf(filePath) });
    const live = tables.liveCodeStreams.get(callId);
    if (live) {
      const call = tables.devToolCalls.get(callId);
      if (call) call.hadContentStream = true;
    }
    dev.setDevCodeContent(live ? live.content : "");
    dev.setDevCodeStreaming(true);
    dev.setDevActiveTab("code", true);
  } else if (display === "Bash") {
    dev.addDevTerminalSession({ id: callId, command, output: "", startTime: now });
    dev.setDevActiveTab("shell", true);
    useTerminalStore.getState().focusAgentInstance();
  } else {
    dev.setDevActiveTab("activity", true);
  }
}

function toolUpdate(ctx: Ctx): void {
  const { data, dev } = ctx;
  const agent = envelopeAgent(ctx);
  const callId = str(data.call_id) ?? "";
  const label = str(data.label) ?? "";
  if (agent === "main") {
    const streamingId = ctx.chat.streamingMessageId;
    if (str(data.model) && data.channel === "exchange") {
      if (streamingId !== null) ctx.chat.thinkingToolUpdate(streamingId, callId, label, true);
    } else {
      ctx.chat.updateShimmerLabel(callId, label, data.sub_items);
    }
  } else if (agent === "dev") {
    const call = tables.devToolCalls.get(callId);
    if (!call) return;
    call.label = label;
    dev.updateDevActivity(call.activityId, { label });
    if (call.toolName === "Bash") {
      const command = stripRunning(label);
      dev.updateDevTerminalCommand(callId, command);
      dev.updateStreamEvent(callId, { command });
    } else if (call.toolName === "Write" || call.toolName === "Edit") {
      const filePath = toolFilePath(data.file_path, label);
      dev.setDevCurrentFile({ name: filePath, language: languageOf(filePath) });
      dev.updateStreamEvent(callId, { filePath });
    } else {
      dev.updateStreamEvent(callId, { label });
    }
  } else if (isResearchInReview(ctx, agent)) {
    const streamingId = ctx.chat.streamingMessageId;
    if (streamingId !== null) ctx.chat.thinkingToolUpdate(streamingId, callId, label, true);
  } else if (agent === "designer") {
    ctx.designer.updateShimmerLabel(callId, label, data.sub_items);
  }
}

/** Settles a shimmer once it has been shown for the minimum time. */
function settleShimmer(
  getChat: () => ConversationState,
  callId: string,
  data: Data,
  now: number,
): void {
  const started = tables.shimmerStarts.get(callId);
  tables.shimmerStarts.delete(callId);
  const elapsed = started === undefined ? SHIMMER_MIN_MS : now - started;
  const apply = () =>
    getChat().updateShimmerStatus(
      callId,
      str(data.label) ?? "",
      false,
      data.is_error === true,
      data.output,
      data.output_is_error === true,
      data.tool_meta,
      data.sub_items,
    );
  const wait = Math.max(0, SHIMMER_MIN_MS - elapsed);
  if (wait === 0) {
    apply();
    return;
  }
  const cancel = runLater(wait, "tool settle", () => {
    tables.pendingSettles.delete(callId);
    apply();
  });
  tables.pendingSettles.set(callId, {
    chat: getChat === designerChat ? "designer" : "main",
    cancel,
    apply,
  });
}

/**
 * Settles at once the tool cards of `chat` still held back for their spinner's minimum time: the
 * run has ended, and a finished call must read as finished, not as interrupted.
 */
export function settleHeldBackTools(chat: "main" | "designer"): void {
  for (const [callId, pending] of tables.pendingSettles) {
    if (pending.chat !== chat) continue;
    pending.cancel();
    tables.pendingSettles.delete(callId);
    pending.apply();
  }
}

interface ToolMeta {
  kind?: unknown;
  stdout?: unknown;
  backgrounded?: unknown;
  filePath?: unknown;
  lineCount?: unknown;
  preview?: unknown;
  hunks?: unknown;
  added?: unknown;
  removed?: unknown;
}

function recordChangedFile(agent: string, meta: ToolMeta): void {
  const path = str(meta.filePath);
  if (!path || (meta.kind !== "write" && meta.kind !== "edit")) return;
  const summary = useDevSummaryStore.getState();
  summary.addAgent(agent);
  const write = meta.kind === "write";
  summary.upsertFile({
    path,
    name: baseName(path),
    ext: "",
    added: (write ? num(meta.lineCount) : num(meta.added)) ?? 0,
    removed: write ? 0 : (num(meta.removed) ?? 0),
    status: write ? "added" : "modified",
    agent,
  });
}

function toolResult(ctx: Ctx): void {
  const { data, now, dev } = ctx;
  const agent = envelopeAgent(ctx);
  const callId = str(data.call_id) ?? "";
  const toolName = str(data.tool_name) ?? "";
  const label = str(data.label);
  const isError = data.is_error === true;
  const meta: ToolMeta = isRecord(data.tool_meta) ? data.tool_meta : {};

  tables.liveCodeStreams.delete(callId);
  tables.exchangeWriteCalls.delete(callId);
  if (agent === "designer") useCanvasStore.getState().quarvelLiveEnd(callId);

  if ((agent === "dev" || agent === "designer") && meta.kind === "bash") {
    const session = dev.quarvelSessions.find((s) => s.id === callId);
    if (session) {
      const stdout = str(meta.stdout);
      if (session.output === "" && stdout) dev.appendQuarvelOutput(callId, stdout);
      if (meta.backgrounded === true) dev.markQuarvelBackgrounded(callId);
      else dev.endQuarvelSession(callId, isError ? 1 : 0);
    }
  }
  if (agent === "dev" || agent === "main" || agent === "planner") recordChangedFile(agent, meta);

  if (agent === "main") {
    if (toolName === "think" || toolName === "create_image") return;
    if (str(data.model) && data.channel === "exchange") {
      const streamingId = ctx.chat.streamingMessageId;
      if (streamingId !== null) {
        ctx.chat.thinkingToolUpdate(streamingId, callId, label, false, isError);
      }
      return;
    }
    settleShimmer(mainChat, callId, data, now);
    return;
  }
  if (isResearchInReview(ctx, agent)) {
    const streamingId = ctx.chat.streamingMessageId;
    if (streamingId !== null)
      ctx.chat.thinkingToolUpdate(streamingId, callId, label, false, isError);
    return;
  }
  if (agent === "designer") {
    settleShimmer(designerChat, callId, data, now);
    return;
  }
  if (agent === "dev") {
    devToolResult(ctx, callId, toolDisplayName(toolName), label, isError, meta);
    return;
  }
  dev.setToolActivity(agent ?? "unknown", "");
}

function previewLines(meta: ToolMeta): string[] {
  return list(meta.preview).map((line) => String(line));
}

function hunkFields(meta: ToolMeta): Data {
  if (!Array.isArray(meta.hunks)) return {};
  return { hunks: meta.hunks, added: num(meta.added) ?? 0, removed: num(meta.removed) ?? 0 };
}

function devToolResult(
  ctx: Ctx,
  callId: string,
  displayName: string,
  label: string | undefined,
  isError: boolean,
  meta: ToolMeta,
): void {
  const { now, dev } = ctx;
  dev.endDevTool();
  dev.devThinkingToolDone(callId, label, isError);
  dev.streamReasonToolDone(callId, label, isError);
  const status = isError ? "error" : "done";
  const call = tables.devToolCalls.get(callId);
  if (!call) {
    // A write whose start was missed may still have a code entry from its content stream.
    if (displayName === "Write" || displayName === "Edit") {
      dev.setDevCodeStreaming(false);
      dev.updateStreamEvent(callId, { status, writing: false });
    }
    return;
  }
  tables.devToolCalls.delete(callId);
  const duration = now - call.startTime;
  const activity: { status: "error" | "done"; duration: number; label?: string } = {
    status,
    duration,
  };
  if (label !== undefined) activity.label = label;
  dev.updateDevActivity(call.activityId, activity);

  if (call.toolName === "Write" || call.toolName === "Edit") {
    dev.setDevCodeStreaming(false);
    // Settled first, so a failed write or one without a preview does not stay "streaming";
    // the branches below add what the result tells about the file.
    dev.updateStreamEvent(callId, { status, writing: false });
  }

  if (call.toolName === "Write" && meta.kind === "write") {
    const filePath = str(meta.filePath) ?? "";
    if (call.hadContentStream) {
      dev.updateStreamEvent(callId, {
        status,
        filePath,
        writing: false,
        ...hunkFields(meta),
      });
    } else {
      const lines = previewLines(meta);
      if (lines.length > 0) {
        const lineCount = num(meta.lineCount) ?? 0;
        dev.setDevCodeContent(
          `// ${filePath}\n// ${lineCount} lines written\n\n${lines.join("\n")}` +
            (lineCount > 5 ? "\n// ..." : ""),
        );
        dev.updateStreamEvent(callId, {
          status,
          content: lines.join("\n"),
          filePath,
          writing: false,
          ...hunkFields(meta),
        });
      }
    }
  } else if (call.toolName === "Edit" && meta.kind === "edit") {
    const filePath = str(meta.filePath) ?? "";
    const hunks = list(meta.hunks);
    const added = num(meta.added) ?? 0;
    const removed = num(meta.removed) ?? 0;
    dev.updateStreamEvent(callId, {
      status,
      filePath,
      writing: false,
      hunks,
      added,
      removed,
    });
    if (!call.hadContentStream) {
      const hunkLines = hunks.flatMap((hunk) =>
        list(isRecord(hunk) ? hunk.lines : undefined).map((line) => {
          const record = isRecord(line) ? line : {};
          return `${String(record.type ?? "")} ${String(record.text ?? "")}`;
        }),
      );
      dev.setDevCodeContent(
        [`// ${filePath}`, `// +${added} -${removed}`, "", ...hunkLines].join("\n"),
      );
    }
  } else if (call.toolName === "Bash") {
    const collected = tables.commandOutput.get(callId);
    const stdout = str(meta.stdout) ?? "";
    if (collected === undefined && stdout !== "") dev.appendDevTerminalOutput(callId, stdout);
    const output = collected ?? stdout;
    if (meta.backgrounded === true) {
      dev.markDevTerminalBackgrounded(callId);
      dev.updateStreamEvent(callId, { backgrounded: true, output });
    } else {
      const exitCode = isError ? 1 : 0;
      dev.endDevTerminalSession(callId, exitCode);
      dev.updateStreamEvent(callId, {
        status: isError ? "error" : "done",
        exitCode,
        durationMs: duration,
        output,
      });
      tables.commandOutput.delete(callId);
    }
  } else if (call.toolName !== "Write" && call.toolName !== "Edit") {
    const patch: Data = { status, durationMs: duration };
    if (label !== undefined) patch.label = label;
    dev.updateStreamEvent(callId, patch);
  }
}

function toolDiscard(ctx: Ctx): void {
  const agent = envelopeAgent(ctx);
  const callId = str(ctx.data.call_id) ?? "";
  if (agent === "main") {
    tables.shimmerStarts.delete(callId);
    ctx.chat.removeBlockByToolCallId(callId);
    tables.questionBuffers.delete(callId);
  } else if (agent === "dev" && tables.liveDevQuestionCall === callId) {
    tables.questionBuffers.delete(callId);
    useQuestionBatchStore.getState().clear(`live-${callId}`);
    tables.liveDevQuestionCall = null;
  }
}

/** Streaming questions with ids; unnamed ones get "sq-<index>". */
function namedQuestions(text: string): Question[] {
  return extractQuestions(text).map((q, index) => ({ ...q, id: q.id ?? `sq-${index}` }));
}

const BLOCKING = /"blocking"\s*:\s*true/;

function contentDelta(ctx: Ctx): void {
  const { data, now, dev } = ctx;
  const agent = envelopeAgent(ctx);
  const callId = str(data.call_id) ?? "";
  const toolName = str(data.tool_name) ?? "";
  const filePath = str(data.file_path);
  const delta = str(data.delta);
  const live = data.live === true;

  if (agent === "designer" && live) {
    const canvas = useCanvasStore.getState();
    const anchor = str(data.anchor);
    // The anchor line is the text of the line the edit starts at.
    const anchorLine = str(data.anchor_line);
    // A write without a file has nothing to show or follow.
    if (data.started === true && filePath) {
      canvas.quarvelLiveStart({
        callId,
        path: filePath ?? "",
        tool: toolName,
        anchor: anchor ?? null,
        anchorLine: anchorLine ?? null,
      });
    }
    if (delta !== undefined || anchor !== undefined || anchorLine !== undefined) {
      canvas.quarvelLiveDelta(callId, delta ?? "", anchor, anchorLine);
    }
    return;
  }

  if (
    (live && toolName === "ask_questions") ||
    (agent === "main" && tables.questionBuffers.has(callId))
  ) {
    const buffer =
      data.replace === true
        ? (delta ?? "")
        : (tables.questionBuffers.get(callId) ?? "") + (delta ?? "");
    tables.questionBuffers.set(callId, buffer);
    const questions = namedQuestions(buffer);
    if (questions.length === 0) return;
    if (agent === "main") {
      const id = ctx.chat.ensureStreamingMessage("main");
      ctx.chat.upsertStreamingQuestions(id, callId, questions);
    } else if (agent === "dev") {
      const batchId = `live-${callId}`;
      const blocking = BLOCKING.test(buffer);
      useQuestionBatchStore.getState().upsertStreamingDevBatch(batchId, questions, blocking);
      if (tables.liveDevQuestionCall !== callId) {
        tables.liveDevQuestionCall = callId;
        dev.pushStreamEvent({
          kind: "question",
          id: `q-${batchId}`,
          batchId,
          blocking,
          status: "pending",
          createdAt: now,
        });
        dev.setDevActiveTab("questions", true);
      }
    }
    return;
  }

  if (live) {
    if (agent === "dev") {
      if (data.started === true) {
        tables.liveCodeStreams.set(callId, { filePath: filePath ?? "", content: "" });
        const name = (filePath ? baseName(filePath) : "") || "file";
        dev.setDevCurrentFile({ name, language: languageOf(name) });
        dev.setDevCodeContent("");
        dev.setDevCodeStreaming(true);
        dev.setDevActiveTab("code", true);
        dev.pushStreamEvent({
          kind: "code",
          id: callId,
          filePath: name,
          content: "",
          status: "streaming",
          createdAt: now,
        });
      }
      if (delta) {
        const stream = tables.liveCodeStreams.get(callId) ?? {
          filePath: filePath ?? "",
          content: "",
        };
        stream.content += delta;
        tables.liveCodeStreams.set(callId, stream);
        dev.appendDevCodeContent(delta);
        dev.updateStreamEvent(callId, { content: stream.content });
      }
    } else if (
      agent === "main" &&
      data.started === true &&
      (toolName === "create_file" || toolName === "edit_file")
    ) {
      const name = (filePath ? baseName(filePath) : "") || "file";
      const label = `${toolName === "create_file" ? "Writing" : "Editing"} ${name}`;
      const model = str(data.model);
      if (model && data.channel === "exchange") {
        if (cancelledMainEvent(data)) return;
        const id = ctx.chat.ensureStreamingMessage("main");
        ctx.chat.thinkingToolStart(
          id,
          model,
          num(data.round) ?? 0,
          callId,
          label,
          toolName,
          str(data.model_label),
        );
      } else {
        const id = ctx.chat.ensureStreamingMessage("main");
        ctx.chat.thinkingFinish(id);
        tables.shimmerStarts.set(callId, now);
        ctx.chat.addBlockToMessage(id, shimmerBlock(callId, toolName, label, undefined));
      }
      tables.exchangeWriteCalls.add(callId);
    }
    return;
  }

  if (agent === "dev" && data.full === true && delta) {
    const call = tables.devToolCalls.get(callId);
    if (call) call.hadContentStream = true;
    dev.setDevCodeContent(delta);
    dev.setDevCodeStreaming(true);
    dev.setDevActiveTab("code", true);
  }
}

function commandOutput(ctx: Ctx): void {
  const agent = envelopeAgent(ctx);
  if (agent !== "dev" && agent !== "designer") return;
  const callId = str(ctx.data.call_id) ?? "";
  const chunk = str(ctx.data.chunk) ?? "";
  if (chunk === "") return;
  const dev = ctx.dev;
  dev.appendQuarvelOutput(callId, chunk);
  if (agent !== "dev") return;
  dev.appendDevTerminalOutput(callId, chunk);
  const collected = capOutput((tables.commandOutput.get(callId) ?? "") + chunk);
  tables.commandOutput.set(callId, collected);
  const row = dev.streamEvents.find((e) => e.id === callId);
  const before = row?.kind === "terminal" ? (row.outputLength ?? row.output.length) : 0;
  dev.updateStreamEvent(callId, { output: collected, outputLength: before + chunk.length });
}

function commandBackgroundEnded(ctx: Ctx): void {
  const agent = envelopeAgent(ctx);
  if (agent !== "dev" && agent !== "designer") return;
  const { data, dev } = ctx;
  const callId = str(data.call_id) ?? "";
  const killed = data.killed === true;
  const exitCode = killed ? null : (num(data.exit_code) ?? null);
  dev.endQuarvelSession(callId, exitCode, killed);
  if (agent !== "dev") return;
  dev.endDevTerminalSession(callId, exitCode, killed);
  // The row's time is how long the process ran, fixed now rather than read at each redraw.
  const row = dev.streamEvents.find((e) => e.id === callId);
  const ranMs = row === undefined ? undefined : Math.max(0, ctx.now - row.createdAt);
  dev.updateStreamEvent(callId, {
    status: !killed && exitCode !== null && exitCode !== 0 ? "error" : "done",
    exitCode,
    killed,
    ...(row?.kind === "terminal" && row.durationMs === undefined ? { durationMs: ranMs } : {}),
  });
  tables.commandOutput.delete(callId);
}

export const toolCallHandlers: Record<string, Handler> = {
  tool_call_start: toolStart,
  tool_call_update: toolUpdate,
  tool_call_result: toolResult,
  tool_call_discard: toolDiscard,
  tool_call_content_delta: contentDelta,
  command_output: commandOutput,
  command_background_ended: commandBackgroundEnded,
};
