import { shownPoint } from "./rewind";
import { replaying, type LiveState } from "./runner";
import { devLive } from "./steps/dev";
import { activeCompactions, readCompacts, visibleMessages } from "./steps/flows";
import type { Store } from "./store";
import type { StoredMessage } from "./types";

export const PAGE_SIZE = 50;
/** The largest page `load_more_messages` answers: a find jump far back asks for few large ones. */
export const MAX_PAGE_SIZE = 5000;

/** Messages before a cursor (the message with `beforeId`, else anything older than the time). */
export function pageBefore(
  list: readonly StoredMessage[],
  beforeId: string | undefined,
  beforeCreatedAt: string | undefined,
  limit: number,
): { messages: StoredMessage[]; has_more: boolean } {
  let end = list.length;
  const index = beforeId ? list.findIndex((m) => m.id === beforeId) : -1;
  if (index >= 0) end = index;
  else if (beforeCreatedAt) {
    end = list.filter((m) => m.created_at < beforeCreatedAt).length;
  }
  const start = Math.max(0, end - limit);
  return { messages: list.slice(start, end), has_more: start > 0 };
}

/** The whole state of a project as one `project_state` message body. */
export function projectState(
  store: Store,
  projectId: string,
  live: LiveState,
  messageCount = PAGE_SIZE,
) {
  const project = store.getProject(projectId);
  const state = store.state(projectId);
  const page = pageBefore(visibleMessages(store, projectId), undefined, undefined, messageCount);
  return {
    project,
    messages: page.messages,
    has_more: page.has_more,
    compacts: readCompacts(store, projectId).map((c) => ({
      id: c.id,
      parent_id: c.parent_id,
      covers_count: c.covers_count,
    })),
    pending_requests: state.pending_requests,
    replay_events: replaying(live) ? live.replay : [],
    current_phase: state.current_phase,
    current_milestone: state.current_milestone,
    steps: state.steps,
    testing_steps: state.testing_steps,
    right_sidebar_tab: state.right_sidebar_tab,
    dev_dock: {
      running: live.dev.running,
      status: live.dev.status,
      step_number: live.dev.step_number,
      step_title: live.dev.step_title,
      span_started_at: live.dev.span_started_at,
      ta_session: null,
    },
    designer_messages: [],
    designer_busy: false,
    designer_has_more: false,
    subagents: devLive.running(projectId),
    ta_session: live.testSession?.active ? live.testSession.summary() : null,
    last_deploy: state.last_deploy ?? null,
    active_compaction: activeCompactions.get(projectId) ?? null,
    preview_state: structuredClone(live.previews),
  };
}

/** The versions window's view of a project. */
export function rewindTimeline(store: Store, projectId: string, busy: boolean) {
  const state = store.state(projectId);
  return {
    points: state.rewind_points.map(shownPoint),
    messages: store.messages(projectId).map((m) => ({
      id: m.id,
      role: m.role,
      agent: m.agent,
      created_at: m.created_at,
      hidden: m.reverted_timeline === 1,
      content: m.content,
    })),
    current_point_id: state.current_point_id,
    git_available: state.git_available !== false,
    steps: state.steps,
    current_phase: state.current_phase ?? "discussion",
    agents_busy: busy,
  };
}
