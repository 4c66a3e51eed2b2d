// Build lifecycle, the developer agent's run, background tasks and sub-agents.
import { handleSubagentStream } from "../../conversation/subagentStream";
import { useStreamStore } from "../../conversation/streamStore";
import { useProjectStore } from "../../platform/projectStore";
import { newUuid } from "../../platform/uuid";
import { useNotificationPrefsStore } from "../../shell/notificationPrefsStore";
import { useTerminalStore } from "../../shell/terminalStore";
import { FINISHED_STATUS, useBackgroundTaskStore } from "../../workspace/backgroundTaskStore";
import { useDevStore } from "../../workspace/devStore";
import { useDevSummaryStore, type ChangedFile } from "../../workspace/devSummaryStore";
import type { MilestonesViewMode } from "../../workspace/lifecycleStore";
import { useSubagentStore } from "../../workspace/subagentStore";
import { runScope } from "../../shell/scopes";
import { useVersionsStore } from "../../workspace/versionsStore";
import { startDevRun, tables } from "../dispatchTables";
import { sendUiState } from "../outbound";
import { windowEffects } from "../windowEffects";
import {
  isRecord,
  list,
  num,
  runLater,
  str,
  targetMessageId,
  type Ctx,
  type Data,
  type Handler,
} from "./context";
import { engineId, toSubagent, toSummaryContext, toTestingStep } from "../records";

/** The developer workspace is cleared this long after a run completes / is cancelled. */
export const DEV_CLEAR_AFTER_COMPLETE_MS = 3000;
export const DEV_CLEAR_AFTER_CANCEL_MS = 2000;

function phaseChange(ctx: Ctx): void {
  const phase = str(ctx.data.phase) ?? null;
  // The versions window's lifecycle shows the focused point's phase; the project's own phase
  // is what it shows when no point is focused.
  if (ctx.role === "versions") {
    if (phase !== null) useVersionsStore.getState().followPhase(phase);
  } else ctx.lifecycle.setCurrentPhase(phase);
  const milestone = num(ctx.data.milestone);
  if (milestone !== undefined) ctx.lifecycle.setCurrentMilestone(milestone);
  ctx.dev.setDevPhaseActive(phase === "development");
}

function stepUpdate(ctx: Ctx): void {
  const { data } = ctx;
  ctx.lifecycle.upsertStep(num(data.milestone) ?? 1, num(data.step_number) ?? 0, {
    title: str(data.title),
    brief: data.brief === null ? null : str(data.brief),
    progress: num(data.progress),
    status: str(data.status),
  });
}

function stepsCleared(ctx: Ctx): void {
  if (ctx.lifecycle.steps.length > 0) ctx.lifecycle.beginRewrite();
  else ctx.lifecycle.setSteps([]);
}

function plannerError(ctx: Ctx): void {
  const { data, dev } = ctx;
  const error = str(data.error) ?? "";
  dev.setPlannerRun(null);
  dev.setPlannerError(error);
  dev.setPlannerRetry(null);
  dev.setUxStage(null);
  const target = targetMessageId(ctx.chat);
  if (target !== null) {
    ctx.chat.addBlockToMessage(target, {
      type: "planner_error",
      error,
      status: "error",
      source: str(data.source) || "planner",
    });
  }
}

function switchSidebarTab(ctx: Ctx): void {
  const tab = str(ctx.data.tab);
  if (tab === "timeline" || tab === "versions") {
    if (ctx.role !== "versions") windowEffects.openVersionsWindow();
  } else if (tab === "milestones" || tab === "secrets") {
    ctx.lifecycle.setRightSidebarTab(tab);
    sendUiState("right_sidebar_tab", tab);
  }
}

const VIEW_MODES = new Set(["milestones", "lifecycle", "dev"]);

/** The run's last act: it ends with its run, so it never clears another run's or project's dock. */
function scheduleDevClear(ms: number): void {
  const run = runScope("dev");
  runLater(
    ms,
    "developer clear",
    () => {
      const dev = useDevStore.getState();
      if (!dev.devAgentRunning) dev.clearDevState();
    },
    run,
  );
}

const RUN_ENDS = new Set(["step_complete", "dev_complete", "dev_cancelled", "dev_error"]);

function devStatus(ctx: Ctx): void {
  const { data, dev, now } = ctx;
  const status = str(data.status) ?? null;
  dev.setDevStatus(status);
  if (status !== null && RUN_ENDS.has(status)) {
    dev.devThinkingFinish();
    dev.streamReasonFinish();
    dev.setDevPaused(null);
  }
  switch (status) {
    case "dev_starting":
      startDevRun();
      dev.setDevAgentRunning(true);
      dev.setDevSpanStartedAt(num(data.span_started_at) ?? now);
      dev.setDevTaSessionRun(data.ta_session === true);
      dev.setDevNotesUpdated(false);
      ctx.chat.setInputDisabled(false);
      dev.clearDevTerminalSessions();
      useTerminalStore.getState().clearAgentFocus();
      useDevSummaryStore.getState().startSession("dev");
      return;
    case "step_starting": {
      const step = num(data.step_number);
      if (step !== undefined) dev.setDevStepInfo(step, str(data.step_title) ?? null);
      return;
    }
    case "dev_complete":
      if (useNotificationPrefsStore.getState().agentDone) {
        tables.pendingDevNotification = {
          stepNumber: num(data.step_number) ?? dev.devStepNumber,
          stepTitle: dev.devStepTitle,
          projectId: useProjectStore.getState().selectedProjectId,
        };
      }
      dev.setDevAgentRunning(false);
      dev.setDevActiveTab("activity", true);
      scheduleDevClear(DEV_CLEAR_AFTER_COMPLETE_MS);
      return;
    case "dev_cancelled":
      dev.setDevAgentRunning(false);
      dev.setDevActiveTab("activity", true);
      scheduleDevClear(DEV_CLEAR_AFTER_CANCEL_MS);
      return;
    case "dev_error":
      dev.setDevAgentRunning(false);
      dev.setDevActiveTab("activity", true);
      return;
    case "notes_updated":
      dev.setDevNotesUpdated(true);
      return;
    default:
      return;
  }
}

function backgroundStarted(ctx: Ctx): void {
  const { data } = ctx;
  const id = str(data.id) ?? "";
  const title = str(data.title) ?? "";
  const mode = str(data.mode);
  useBackgroundTaskStore.getState().startTask({ id, kind: str(data.kind) ?? "", title, mode });
  ctx.dev.pushStreamEvent({
    kind: "background",
    id,
    title,
    mode,
    status: "running",
    createdAt: ctx.now,
  });
}

function backgroundUpdate(ctx: Ctx): void {
  const { data } = ctx;
  const id = str(data.id) ?? "";
  const title = str(data.title);
  const status = str(data.status);
  useBackgroundTaskStore.getState().updateTask(id, { title, status });
  const patch: Data = {};
  if (title !== undefined) patch.title = title;
  if (status !== undefined) patch.status = status;
  if (Object.keys(patch).length > 0) ctx.dev.updateStreamEvent(id, patch);
}

function backgroundComplete(ctx: Ctx): void {
  const { data } = ctx;
  const id = str(data.id) ?? "";
  const fields = { status: str(data.status), output: data.output, file: data.file };
  useBackgroundTaskStore.getState().completeTask(id, fields);
  ctx.dev.updateStreamEvent(id, {
    status: fields.status ?? FINISHED_STATUS,
    ...(fields.output !== undefined ? { output: fields.output } : {}),
    ...(fields.file !== undefined ? { file: fields.file } : {}),
  });
}

function fileReadResult(ctx: Ctx): void {
  const { data } = ctx;
  let text: string;
  if (data.found === false) text = "[This file could not be read.]";
  else if (data.is_binary === true) text = "[Binary file — preview not available.]";
  else text = str(data.content) ?? "";
  useDevSummaryStore
    .getState()
    .receiveFileRead(str(data.path) ?? "", text, data.truncated === true);
}

function devSummary(ctx: Ctx): void {
  const files = list(ctx.data.files).map((raw) => {
    const f: Data = isRecord(raw) ? raw : {};
    const status: ChangedFile["status"] =
      f.status === "added" || f.status === "deleted" ? f.status : "modified";
    return {
      path: str(f.path) ?? "",
      added: num(f.added) ?? 0,
      removed: num(f.removed) ?? 0,
      status,
    };
  });
  useDevSummaryStore.getState().settleSession(files);
}

function subagentStarted(ctx: Ctx): void {
  if (engineId(ctx.data.id) === null) return;
  useSubagentStore.getState().upsert(toSubagent(ctx.data));
}

export const workspaceHandlers: Record<string, Handler> = {
  phase_change: phaseChange,
  step_update: stepUpdate,
  step_removed: (ctx) =>
    ctx.lifecycle.removeStep(num(ctx.data.milestone) ?? 1, num(ctx.data.step_number) ?? 0),
  steps_cleared: stepsCleared,
  testing_step_update: (ctx) => ctx.lifecycle.upsertTestingStep(toTestingStep(ctx.data, newUuid())),
  testing_step_removed: (ctx) =>
    ctx.lifecycle.removeTestingStep(
      num(ctx.data.milestone) ?? 1,
      num(ctx.data.step_number) ?? 0,
      num(ctx.data.test_number) ?? 0,
    ),
  step_summary_context: (ctx) => ctx.chat.setPendingSummaryContext(toSummaryContext(ctx.data)),
  planner_run: (ctx) => {
    ctx.dev.setPlannerError(null);
    ctx.dev.setPlannerRun({
      runId: str(ctx.data.run_id) ?? "",
      cancelable: ctx.data.cancelable === true,
    });
  },
  planner_error: plannerError,
  ux_planning_stage: (ctx) =>
    ctx.dev.setUxStage({
      stage: num(ctx.data.stage) ?? 0,
      total: num(ctx.data.total) ?? 0,
      label: str(ctx.data.label) ?? "",
    }),
  switch_sidebar_tab: switchSidebarTab,
  switch_tab_view: (ctx) => {
    const view = str(ctx.data.view);
    if (view !== undefined && VIEW_MODES.has(view)) {
      ctx.lifecycle.setMilestonesViewMode(view as MilestonesViewMode);
    }
  },
  dev_status: devStatus,
  dev_span_end: (ctx) => ctx.dev.setDevSpanStartedAt(null),
  background_task_started: backgroundStarted,
  background_task_update: backgroundUpdate,
  background_task_complete: backgroundComplete,
  dev_file_read_result: fileReadResult,
  dev_summary: devSummary,
  subagent_started: subagentStarted,
  subagent_update: (ctx) =>
    useSubagentStore
      .getState()
      .setLastAction(engineId(ctx.data.id) ?? "", str(ctx.data.last_action) ?? ""),
  subagent_ended: (ctx) => {
    const id = engineId(ctx.data.id);
    if (id === null) return;
    useSubagentStore.getState().remove(id);
    useStreamStore.getState().clearSub(id);
  },
  subagent_stream: (ctx) => {
    const subId = engineId(ctx.data.sub_id);
    if (subId !== null) handleSubagentStream(subId, ctx.data.event);
  },
};
