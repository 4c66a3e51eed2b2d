// The project snapshot, older pages of the chat, search results and compaction.
import { useConversationStore } from "../../conversation/conversationStore";
import { useDesignerConversationStore } from "../../conversation/designerConversationStore";
import { useFindStore } from "../../conversation/findStore";
import type { EngineCompact } from "../../conversation/conversationStoreFactory";
import type { Message } from "../../conversation/messageModel";
import { offerOlderPage } from "../../conversation/olderPages";
import { useQuestionBatchStore } from "../../conversation/questionBatchStore";
import { useStreamStore } from "../../conversation/streamStore";
import { useProjectStore } from "../../platform/projectStore";
import { useDebugLogStore } from "../../shell/debugLogStore";
import { useTerminalStore } from "../../shell/terminalStore";
import { useDeployStore } from "../../workspace/deployStore";
import { useDevStore, type AgentPreview, type FlowPiece } from "../../workspace/devStore";
import { useDevSummaryStore } from "../../workspace/devSummaryStore";
import { useSubagentStore } from "../../workspace/subagentStore";
import { useTestSummaryStore } from "../../workspace/testSummaryStore";
import { startSnapshot } from "../../shell/scopes";
import { snapshotLanded, tables } from "../dispatchTables";
import {
  dataAgent,
  isRecord,
  list,
  num,
  runLater,
  str,
  type Ctx,
  type Data,
  type Handler,
} from "./context";
import { convertStoredMessages, warnMalformed } from "./convert";
import {
  engineId,
  sidebarTabFromEngine,
  toFindResult,
  toStep,
  toSubagent,
  toTestingStep,
} from "../records";

/** Snapshots and pages are applied after this delay, so the view can show its loading state. */
export const SNAPSHOT_DELAY_MS = 71;
/** A finished compaction indicator stays this long. */
export const COMPACTION_HOLD_MS = 2300;
const DEFAULT_TARGET_PCT = 70;

type Dispatch = (message: unknown) => void;

let redispatch: Dispatch = () => undefined;

/** The dispatcher hands itself in so snapshot replays go through it. */
export function setReplayDispatch(dispatch: Dispatch): void {
  redispatch = dispatch;
}

const record = (value: unknown): Data => (isRecord(value) ? value : {});

/** The records of a list that carry an id; the rest is logged once and left out. */
function recordsWithId(value: unknown, what: string): Data[] {
  const entries = list(value);
  const kept = entries.filter(
    (entry): entry is Data => isRecord(entry) && engineId(entry.id) !== null,
  );
  warnMalformed(what, entries.length - kept.length);
  return kept;
}

const gateIds = (message: Message): string[] =>
  message.blocks.flatMap((b) => (b.type === "request_gate" ? [b.requestId] : []));

function hasPendingGate(messages: Message[]): boolean {
  return messages.some((m) =>
    m.blocks.some((b) => b.type === "request_gate" && b.status === "pending"),
  );
}

/** Pending requests that neither the replay nor the stored messages show as a gate yet. */
function requestMessages(data: Data, messages: Message[]): Message[] {
  const replayed = new Set(
    list(data.replay_events)
      .map(record)
      .filter((event) => event.type === "request_gate")
      .map((event) => str(record(event.data).request_id)),
  );
  const shown = new Set(
    messages.flatMap((m) =>
      m.blocks.flatMap((b) => (b.type === "request_gate" ? [b.requestId] : [])),
    ),
  );
  return recordsWithId(data.pending_requests, "pending_requests")
    .filter((r) => {
      const id = engineId(r.id) ?? "";
      return !replayed.has(id) && !shown.has(id);
    })
    .map((r) => {
      let displayData: Data;
      try {
        displayData = record(JSON.parse(String(r.data)));
      } catch {
        displayData = {};
      }
      const id = engineId(r.id) ?? "";
      return {
        id: `req-gate-${id}`,
        role: "assistant" as const,
        agent: "main",
        blocks: [
          {
            type: "request_gate" as const,
            requestId: id,
            requestType: str(r.type) ?? "",
            displayData,
            status: "pending" as const,
          },
        ],
        createdAt: str(r.created_at) ?? "",
      };
    });
}

/** The snapshot's compaction checkpoints, each with an id and well-typed fields. */
function engineCompacts(value: unknown): EngineCompact[] {
  return recordsWithId(value, "compacts").map((entry) => ({
    id: engineId(entry.id) ?? "",
    parent_id: engineId(entry.parent_id),
    covers_count: num(entry.covers_count) ?? 0,
  }));
}

function previewAgents(value: unknown): Record<string, AgentPreview> {
  if (!isRecord(value)) return {};
  const agents: Array<[string, AgentPreview]> = [];
  for (const [name, raw] of Object.entries(value)) {
    const r = record(raw);
    const activeType = str(r.active_type);
    if (!activeType) continue;
    const content = str(r.content) ?? "";
    const reasoning = str(r.reasoning) ?? "";
    const flow: FlowPiece[] = [];
    if (reasoning !== "") flow.push({ kind: "reasoning", text: reasoning });
    if (content !== "") flow.push({ kind: "content", text: content });
    agents.push([
      name,
      {
        activeType,
        streamingContent: content,
        reasoningContent: reasoning,
        flow,
        toolActivity: str(r.tool_activity) ?? "",
      },
    ]);
  }
  // Built from entries so an agent named like an object key stays an own entry.
  return Object.fromEntries(agents);
}

function projectState(ctx: Ctx): void {
  const { data, now } = ctx;
  const project = record(data.project);
  // The snapshot replaces what was shown: the last one's pending install, pages and compaction
  // holds end, and so do the runs it showed (their clear timers, take-backs, tool tables), the
  // cancelled runs and the last seen main run.
  startSnapshot();

  // 1. Per-project stores that live in storage.
  const projectId = str(project.id) ?? useProjectStore.getState().selectedProjectId;
  if (projectId) {
    useDevSummaryStore.getState().loadForProject(projectId);
    useTerminalStore.getState().loadForProject(projectId);
  }

  // 2. Test session and deployment.
  useTestSummaryStore
    .getState()
    .hydrateFromState(isRecord(data.ta_session) ? data.ta_session : null);
  const lastDeploy = isRecord(data.last_deploy) ? data.last_deploy : null;
  useDeployStore.getState().hydrate(
    lastDeploy
      ? {
          name: str(lastDeploy.name) ?? "",
          url: str(lastDeploy.url) ?? "",
          deployedAt: lastDeploy.deployed_at,
        }
      : null,
  );

  // 3. Designer chat.
  const designer = ctx.designer;
  designer.setMessages(
    convertStoredMessages(data.designer_messages, "designer", "designer_messages"),
  );
  designer.stopStreaming();
  designer.setInputDisabled(data.designer_busy === true);
  designer.setHasMoreMessages(data.designer_has_more === true);
  designer.setLoadingMoreMessages(false);

  // 4. Sub-agents.
  const subagents = recordsWithId(data.subagents, "subagents").map(toSubagent);
  useSubagentStore.getState().setAll(subagents);
  useStreamStore.getState().retainOnly(subagents.map((s) => s.id));

  // 5. Main chat, until the snapshot lands.
  const chat = ctx.chat;
  // A reply still streaming belongs to what was shown before; the replay brings back a run
  // of this project.
  chat.stopStreaming();
  chat.setMessages([]);
  chat.setInitialLoading(true);
  chat.setInputDisabled(false);
  chat.clearCompaction();

  // 6 and 7. Messages, synthesized gates, then the replay.
  const messages = convertStoredMessages(data.messages, "main");
  const gates = requestMessages(data, messages);
  const compacts = engineCompacts(data.compacts);
  // Only the newest snapshot lands, and only while its project is still the selected one: the
  // next snapshot or a switch ends this one's scope.
  runLater(SNAPSHOT_DELAY_MS, "project snapshot", () => {
    const main = useConversationStore.getState();
    // What arrived live since the snapshot was taken (a gate, a reply) stays after it.
    const snapshotIds = new Set([...messages, ...gates].map((m) => m.id));
    const shownGates = new Set([...messages, ...gates].flatMap(gateIds));
    const live = main.messages.filter(
      (m) => !snapshotIds.has(m.id) && !gateIds(m).some((id) => shownGates.has(id)),
    );
    const all = [...messages, ...gates, ...live];
    main.setMessages(all);
    main.setCompacts(compacts);
    main.setHasMoreMessages(data.has_more === true);
    main.setLoadingMoreMessages(false);
    main.setInitialLoading(false);
    if (gates.length > 0 || hasPendingGate(all)) main.setInputDisabled(true);
    for (const event of list(data.replay_events)) {
      try {
        redispatch(event);
      } catch (error) {
        console.error("[ws] Replay dispatch error", event, error);
      }
    }
    snapshotLanded();
  });

  // 8. Lifecycle.
  const lifecycle = ctx.lifecycle;
  lifecycle.setCurrentPhase(str(data.current_phase) ?? null);
  const milestone = num(data.current_milestone);
  lifecycle.setCurrentMilestone(milestone === undefined || milestone === 0 ? 1 : milestone);
  const steps = list(data.steps).map(toStep);
  if (steps.length > 0) lifecycle.installStepsLater(steps, SNAPSHOT_DELAY_MS);
  else lifecycle.setSteps([]);
  lifecycle.setTestingSteps(list(data.testing_steps).map((raw) => toTestingStep(raw)));
  const tab = str(data.right_sidebar_tab);
  const sidebarTab = tab ? sidebarTabFromEngine(tab) : null;
  if (sidebarTab !== null) lifecycle.setRightSidebarTab(sidebarTab);

  // 9. Developer workspace.
  const dev = ctx.dev;
  dev.clear();
  useQuestionBatchStore.getState().resetDev();
  if (data.current_phase === "development") dev.setDevPhaseActive(true);
  const dock = record(data.dev_dock);
  if (dock.running === true) {
    dev.setDevPhaseActive(true);
    dev.setDevAgentRunning(true);
    dev.setDevTaSessionRun(dock.ta_session === true);
    dev.setDevStepInfo(num(dock.step_number) ?? null, str(dock.step_title) ?? null);
    const status = str(dock.status);
    if (status) dev.setDevStatus(status);
    dev.setDevSpanStartedAt(num(dock.span_started_at) ?? now);
  }

  // 10. A compaction in progress.
  if (isRecord(data.active_compaction)) {
    const c = data.active_compaction;
    const models = isRecord(c.models) ? c.models : {};
    const targetPct = num(c.target_pct) ?? DEFAULT_TARGET_PCT;
    const compactId = str(c.compact_id) ?? "";
    if (c.target === "dev") {
      dev.setDevCompaction({ compactId, models, doneModels: null, targetPct, done: false });
    } else {
      chat.startCompaction(compactId, models, targetPct);
    }
  }

  // 11. Live previews of the other agents.
  // The snapshot is the whole truth: an agent it does not list is not running, and a
  // planner that is not running has no run to cancel, retry or stage to show.
  const agents = previewAgents(data.preview_state);
  dev.setAgents(agents);
  if (!agents.planner?.activeType) {
    dev.setPlannerRun(null);
    dev.setPlannerRetry(null);
    dev.setUxStage(null);
  }
}

function moreMessages(ctx: Ctx): void {
  const messages = convertStoredMessages(ctx.data.messages, "main", "more_messages");
  const hasMore = ctx.data.has_more === true;
  if (offerOlderPage("main", { messages, hasMore })) return;
  runLater(SNAPSHOT_DELAY_MS, "older page", () => {
    const chat = useConversationStore.getState();
    chat.prependMessages(messages);
    chat.setHasMoreMessages(hasMore);
    chat.setLoadingMoreMessages(false);
  });
}

function moreDesignerMessages(ctx: Ctx): void {
  const messages = convertStoredMessages(ctx.data.messages, "designer", "more_designer_messages");
  const hasMore = ctx.data.has_more === true;
  if (offerOlderPage("designer", { messages, hasMore })) return;
  const chat = useDesignerConversationStore.getState();
  chat.prependMessages(messages);
  chat.setHasMoreMessages(hasMore);
  chat.setLoadingMoreMessages(false);
}

function compactStarted(ctx: Ctx): void {
  const { data, now, dev } = ctx;
  const compactId = str(data.compact_id) ?? "";
  const models = isRecord(data.models) ? data.models : {};
  const targetPct = num(data.target_pct) ?? DEFAULT_TARGET_PCT;
  if (str(data.target) === "dev") {
    tables.devCompactionId = compactId;
    const label = "Compacting context…";
    dev.addDevActivity({
      id: compactId,
      toolName: "Compact",
      label,
      timestamp: now,
      status: "active",
    });
    dev.pushStreamEvent({
      kind: "tool",
      id: compactId,
      toolName: "Compact",
      label,
      status: "running",
      createdAt: now,
    });
    dev.setDevCompaction({ compactId, models, doneModels: null, targetPct, done: false });
    return;
  }
  ctx.chat.startCompaction(compactId, models, targetPct);
}

function compactDone(ctx: Ctx): void {
  const { data, dev } = ctx;
  const models = isRecord(data.models) ? data.models : null;
  if (str(data.target) === "dev") {
    const id = tables.devCompactionId ?? str(data.compact_id) ?? "";
    tables.devCompactionId = null;
    dev.updateDevActivity(id, { label: "Context compacted", status: "done" });
    dev.updateStreamEvent(id, { label: "Context compacted", status: "done" });
    dev.finishDevCompaction(models);
    runLater(COMPACTION_HOLD_MS, "compaction hold", () =>
      useDevStore.getState().setDevCompaction(null),
    );
    return;
  }
  const chat = ctx.chat;
  const checkpoint = num(data.checkpoint_index);
  if (checkpoint !== undefined) {
    chat.keepTailMessages(num(data.tail_kept) ?? 0);
    chat.setHasMoreMessages(false);
  }
  chat.finishCompaction(models);
  const compactId = str(data.compact_id) ?? "";
  const coversCount = num(data.covers_count) ?? 0;
  runLater(COMPACTION_HOLD_MS, "compaction hold", () => {
    const current = useConversationStore.getState();
    // A checkpoint without an id could never be opened.
    if (checkpoint !== undefined && compactId !== "") {
      current.addCompact({ id: compactId, coversCount, checkpointIndex: checkpoint });
    }
    current.clearCompaction();
  });
}

export const projectStateHandlers: Record<string, Handler> = {
  project_state: projectState,
  more_messages: moreMessages,
  more_designer_messages: moreDesignerMessages,
  message_search_results: (ctx) =>
    useFindStore.getState().setResults(
      str(ctx.data.query) ?? "",
      str(ctx.data.scope) ?? "main",
      recordsWithId(ctx.data.results, "message_search_results").flatMap((r) => {
        const result = toFindResult(r);
        return result === null ? [] : [result];
      }),
    ),
  compact_started: compactStarted,
  compact_progress: () => undefined,
  compact_summary: (ctx) =>
    useDebugLogStore
      .getState()
      .addEntry(
        "info",
        str(ctx.data.summary) ?? "",
        `compact: ${str(ctx.data.target) ?? dataAgent(ctx) ?? ""} · ${String(ctx.data.output_tokens ?? "")} tok`,
      ),
  compact_done: compactDone,
  compact_segment: (ctx) =>
    ctx.chat.setCompactSegment(
      str(ctx.data.compact_id) ?? "",
      convertStoredMessages(ctx.data.messages, "main", "compact_segment"),
    ),
};
