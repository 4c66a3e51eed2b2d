// One send operation per outbound command. Each sends exactly the fields of
// its message; optional fields are left out rather than sent empty.
import { useConversationStore } from "../conversation/conversationStore";
import { useAuthStore } from "../platform/authStore";
import { newUuid } from "../platform/uuid";
import { countryName, useCountryStore } from "../shell/countryStore";
import { useFlashStore } from "../shell/flashStore";
import { usePreferenceStore } from "../shell/preferenceStore";
import { cancelDesignerReply, cancelMainRun, clearDesignerTakeBack } from "./dispatchTables";
import { currentSocket, isOpenSocket, sendWS, type EngineSocket } from "./socket";

export const TESTLIVE_QUALITY_KEY = "norb_testlive_quality";

export type TestliveQuality = "low" | "standard" | "high";

/** Drawn once per window load; identifies this live test viewer to the Engine. */
const viewerId = newUuid();

function send(type: string, data?: Record<string, unknown>): boolean {
  return sendWS(data === undefined ? { type } : { type, data });
}

/** What the open socket was last told about the user, so an unchanged context is not sent again. */
let lastUserContext: { socket: EngineSocket; json: string } | null = null;

/** Tells the open link who the user is; skipped while nobody is signed in or nothing changed. */
export function sendUserContext(): void {
  const user = useAuthStore.getState().user;
  if (!user) {
    // The next user, even the same one signing in again, is told afresh.
    lastUserContext = null;
    return;
  }
  const socket = currentSocket();
  if (socket === null || !isOpenSocket(socket)) return;
  const { countryCode, shareCountry } = useCountryStore.getState();
  const country =
    shareCountry && countryCode !== "" ? (countryName(countryCode) ?? countryCode) : "";
  const data = {
    name: user.norb_calling || "",
    work: user.work_description || "",
    country,
    reply_suggestions: usePreferenceStore.getState().replySuggestions,
  };
  const json = JSON.stringify(data);
  if (lastUserContext?.socket === socket && lastUserContext.json === json) return;
  lastUserContext = { socket, json };
  send("set_user_context", data);
}

export function sendProjectSwitch(projectId: string): void {
  send("project_switch", { project_id: projectId });
  useFlashStore.getState().triggerFlash();
}

/** Sends the user's message; false (and the sign-in notice) when nobody is signed in. */
export function sendUserMessage(
  projectId: string,
  content: string,
  messageId: string,
  attachments?: unknown[],
): boolean {
  const auth = useAuthStore.getState();
  if (!auth.user) {
    auth.setShowAuthModal(true);
    return false;
  }
  const data: Record<string, unknown> = {
    project_id: projectId,
    content: content.trim(),
    message_id: messageId,
  };
  if (attachments && attachments.length > 0) data.attachments = attachments;
  send("user_message", data);
  return true;
}

export function sendCancel(agent: "main" | "designer" | "dev", deleteMessageId?: string): void {
  if (agent === "main") {
    cancelMainRun();
    useConversationStore.getState().thinkingFinishAll();
  } else if (agent === "designer" && deleteMessageId !== undefined) {
    cancelDesignerReply();
  }
  const data: Record<string, unknown> = { agent };
  if (deleteMessageId !== undefined) data.delete_message_id = deleteMessageId;
  send("cancel", data);
}

export function sendDevCancel(): void {
  send("cancel", { agent: "dev" });
}

export function sendRequestResponse(requestId: string, accepted: boolean): void {
  send("request_response", { request_id: requestId, accepted });
}

export function sendLoadMoreMessages(
  projectId: string,
  beforeId: string,
  beforeCreatedAt: string,
  limit?: number,
): void {
  const data: Record<string, unknown> = {
    project_id: projectId,
    before_id: beforeId,
    before_created_at: beforeCreatedAt,
  };
  if (limit !== undefined) data.limit = limit;
  send("load_more_messages", data);
}

export function sendLoadCompactSegment(projectId: string, compactId: string): void {
  send("load_compact_segment", { project_id: projectId, compact_id: compactId });
}

export function sendMessageSearch(query: string, scope: "main" | "designer" = "main"): void {
  send("search_messages", { query, scope });
}

/** False when the link was down and the message did not go out. */
export function sendDesignerMessage(
  text: string,
  messageId: string,
  tags?: unknown[],
  attachments?: unknown[],
): boolean {
  // The user's next send ends a take-back: the designer's events count again.
  clearDesignerTakeBack();
  const data: Record<string, unknown> = { text, message_id: messageId };
  if (tags && tags.length > 0) data.tags = tags;
  if (attachments && attachments.length > 0) data.attachments = attachments;
  return send("designer_message", data);
}

export function sendLoadMoreDesignerMessages(
  beforeId: string,
  beforeCreatedAt: string,
  limit?: number,
): void {
  const data: Record<string, unknown> = { before_id: beforeId, before_created_at: beforeCreatedAt };
  if (limit !== undefined) data.limit = limit;
  send("load_more_designer_messages", data);
}

export const sendRetryPlanning = (projectId: string) =>
  send("retry_planning", { project_id: projectId });
export const sendRetryPlanner = (projectId: string) =>
  send("retry_planner", { project_id: projectId });
export const sendCancelPlanner = () => send("cancel_planner", {});
export const sendRetryDev = (projectId: string) => send("retry_dev", { project_id: projectId });
export const sendAgentResume = (runId: string) => send("agent_resume", { run_id: runId });
export const sendAgentStop = (runId: string) => send("agent_stop", { run_id: runId });
export const sendCancelCommand = (callId: string) => send("cancel_command", { call_id: callId });
export const sendSubagentKill = (id: string) => send("subagent_kill", { id });
export const sendDevFileReadRequest = (path: string) => send("dev_file_read_request", { path });

export function sendTickTestingItem(
  milestone: number,
  stepNumber: number,
  testNumber: number,
  itemIndex: number,
  done: boolean,
): void {
  send("tick_testing_item", {
    milestone,
    step_number: stepNumber,
    test_number: testNumber,
    item_index: itemIndex,
    done,
  });
}

export const sendCancelImage = (blockId: string) => send("cancel_image", { block_id: blockId });
export const sendUiState = (key: string, value: unknown) => send("update_ui_state", { key, value });
export const sendRewindTimelineRequest = () => send("rewind_timeline_request");
export const sendRewindRequest = (pointId: string) => send("rewind_request", { point_id: pointId });
export const sendVersionsRestoreRequest = () => send("versions_restore_request");

export interface DeployFixRequest {
  projectId: string;
  deployId: string;
  name: string;
  status?: string;
  errorMessage?: string;
  buildLog?: string;
}

export function sendDeployFix(request: DeployFixRequest): void {
  const data: Record<string, unknown> = {
    project_id: request.projectId,
    deploy_id: request.deployId,
    name: request.name,
  };
  if (request.status !== undefined) data.status = request.status;
  if (request.errorMessage !== undefined) data.error_message = request.errorMessage;
  if (request.buildLog !== undefined) data.build_log = request.buildLog;
  send("deploy_fix", data);
}

export const sendTaViewOpen = () => sendWS({ type: "ta_view_open", viewer_id: viewerId });
export const sendTaViewClosed = () => sendWS({ type: "ta_view_closed", viewer_id: viewerId });
export const sendTaResume = () => send("ta_resume");
export const sendTaStop = () => send("ta_stop");
export const sendSetTestliveQuality = (preset: TestliveQuality) =>
  send("set_testlive_quality", { preset });
/** The capture-consent setting changed on the platform; the Engine reads it again. */
export const sendRefreshCaptureConsent = () => send("refresh_capture_consent");
