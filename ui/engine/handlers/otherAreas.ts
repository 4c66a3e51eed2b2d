// Versions, design canvas, live test, deployment, updates, usage and terminals.
import { useUsageStore } from "../../platform/usageStore";
import { useDebugLogStore } from "../../shell/debugLogStore";
import { terminalListResult, terminalReadResult } from "../../shell/terminalRequests";
import { useUpdateStore } from "../../shell/updateStore";
import { useCanvasStore } from "../../workspace/canvasStore";
import { useDeployStore } from "../../workspace/deployStore";
import { useTestLiveStore, type TestLiveState } from "../../workspace/testLiveStore";
import { useTestSummaryStore, type TestSummaryState } from "../../workspace/testSummaryStore";
import { engineId, toRestoreProgress, toRewindPoint, toTimeline } from "../records";
import { useVersionsStore } from "../../workspace/versionsStore";
import { windowScope } from "../../shell/scopes";
import { sendWS } from "../socket";
import { windowEffects } from "../windowEffects";
import { isRecord, num, runLater, str, type Ctx, type Handler } from "./context";

/** A finished rewind reloads the window after this delay. */
export const REWIND_RELOAD_MS = 400;

function rewindProgress(ctx: Ctx): void {
  const versions = useVersionsStore.getState();
  if (ctx.role !== "versions" && !versions.overlayActive) versions.startOverlay("");
  useVersionsStore.getState().setOverlayPct(num(ctx.data.pct) ?? 0);
}

function rewindDone(ctx: Ctx): void {
  // A done rewind without progress would otherwise leave the versions window waiting.
  useVersionsStore.getState().endRewindPending();
  if (ctx.role === "versions") return;
  useVersionsStore.getState().setOverlayPct(100);
  // The reload is the window's: a snapshot that comes meanwhile must not stop it.
  runLater(REWIND_RELOAD_MS, "reload", () => windowEffects.reloadWindow(), windowScope);
}

function rewindFailed(ctx: Ctx): void {
  const message = str(ctx.data.message) ?? "";
  const versions = useVersionsStore.getState();
  if (versions.overlayActive) versions.failOverlay(message);
  else versions.setWindowError(message);
  useDebugLogStore.getState().addEntry("error", message, "rewind");
}

type SessionAction = "onSessionStarted" | "onUpdate" | "onMessage" | "onPaused" | "onEnded";

/** Test session events: the summary in every window, the live view in the live test window. */
function testSession(action: SessionAction): Handler {
  return (ctx) => {
    (useTestSummaryStore.getState() as TestSummaryState)[action](ctx.data);
    if (ctx.role === "testlive") (useTestLiveStore.getState() as TestLiveState)[action](ctx.data);
  };
}

type ViewAction = "onViewState" | "onFrame" | "onCursor" | "onCaption" | "onStream";

function testView(action: ViewAction): Handler {
  return (ctx) => {
    if (ctx.role === "testlive") useTestLiveStore.getState()[action](ctx.data);
  };
}

function usageUpdate(ctx: Ctx): void {
  const { latest_event: latest, ...snapshot } = ctx.data;
  const usage = useUsageStore.getState();
  usage.setSnapshot(snapshot);
  const id = isRecord(latest) ? engineId(latest.id) : null;
  if (isRecord(latest) && id !== null) usage.appendEvent({ ...latest, id });
}

function terminalRequest(answer: (ctx: Ctx) => { type: string; data: object }): Handler {
  return (ctx) => {
    if (ctx.role !== "main") return;
    sendWS(answer(ctx));
  };
}

const name = (ctx: Ctx) => str(ctx.data.name) ?? "";

export const otherAreaHandlers: Record<string, Handler> = {
  rewind_point_landed: (ctx) => {
    const point = toRewindPoint(ctx.data.point);
    if (point !== null) useVersionsStore.getState().addPoint(point);
  },
  rewind_timeline: (ctx) => useVersionsStore.getState().setTimeline(toTimeline(ctx.data)),
  rewind_progress: rewindProgress,
  rewind_done: rewindDone,
  rewind_failed: rewindFailed,
  versions_restore_progress: (ctx) =>
    useVersionsStore.getState().setRestoreProgress(toRestoreProgress(ctx.data)),
  versions_restore_result: (ctx) =>
    useVersionsStore
      .getState()
      .finishRestore(ctx.data.success === true ? null : (str(ctx.data.message) ?? "")),

  design_file_written: (ctx) =>
    useCanvasStore.getState().designerWroteFile(str(ctx.data.file) ?? ""),
  designer_file_edit: (ctx) => {
    const { removed, added } = ctx.data;
    const diff =
      typeof removed === "string" && typeof added === "string" ? { removed, added } : undefined;
    const path = str(ctx.data.path);
    if (path) useCanvasStore.getState().requestQuarvelFile(path, diff);
  },
  designer_file_read: (ctx) => {
    const path = str(ctx.data.path);
    if (!path) return;
    useCanvasStore
      .getState()
      .quarvelFileRead(path, num(ctx.data.offset) ?? null, num(ctx.data.limit) ?? null);
  },

  ta_session_started: testSession("onSessionStarted"),
  ta_update: testSession("onUpdate"),
  ta_message: testSession("onMessage"),
  ta_session_paused: testSession("onPaused"),
  ta_session_ended: testSession("onEnded"),
  ta_view_state: testView("onViewState"),
  ta_frame: testView("onFrame"),
  ta_cursor: testView("onCursor"),
  ta_caption: testView("onCaption"),
  ta_stream: testView("onStream"),

  deploy_started: (ctx) => useDeployStore.getState().start(name(ctx)),
  deploy_progress: (ctx) =>
    useDeployStore
      .getState()
      .progress(name(ctx), str(ctx.data.phase) ?? "", str(ctx.data.message) ?? ""),
  deploy_log: (ctx) => useDeployStore.getState().log(name(ctx), str(ctx.data.line) ?? ""),
  deploy_done: (ctx) => useDeployStore.getState().done(name(ctx), str(ctx.data.url) ?? ""),
  deploy_failed: (ctx) => useDeployStore.getState().fail(name(ctx), str(ctx.data.error) ?? ""),

  update_status: (ctx) => useUpdateStore.getState().applyStatus(ctx.data),

  byok_key_rejected: (ctx) =>
    useUsageStore
      .getState()
      .setKeyRejected({ provider: str(ctx.data.provider) ?? "", label: str(ctx.data.label) ?? "" }),
  usage_update: usageUpdate,

  terminal_list_request: terminalRequest((ctx) => ({
    type: "terminal_list_result",
    data: terminalListResult(ctx.data.request_id),
  })),
  terminal_read_request: terminalRequest((ctx) => ({
    type: "terminal_read_result",
    data: terminalReadResult(ctx.data),
  })),
};
