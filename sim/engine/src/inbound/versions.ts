import type { Engine } from "../engine";
import { needString } from "../input";
import { sleep } from "../runner";
import { rewindTimeline } from "../snapshot";
import type { InboundHandler } from "./index";

function timelineMessage(engine: Engine, projectId: string) {
  return {
    type: "rewind_timeline",
    data: rewindTimeline(engine.store, projectId, engine.busy(projectId)),
  };
}

export const versionsHandlers: Record<string, InboundHandler> = {
  rewind_timeline_request(engine, conn) {
    const id = engine.currentProjectId;
    if (!id) {
      engine.sendError(conn, "No project is selected");
      return;
    }
    conn.send(timelineMessage(engine, id));
  },

  async rewind_request(engine, conn, data) {
    const pointId = needString(data, "point_id");
    const id = engine.currentProjectId;
    const fail = (message: string) => conn.send({ type: "rewind_failed", data: { message } });
    if (!id) return fail("No project is selected.");
    const state = engine.store.state(id);
    const target = state.rewind_points.find((p) => p.id === pointId);
    if (!target) return fail("That version no longer exists.");
    if (engine.busy(id)) return fail("Stop the running agents before rewinding.");

    const never = new AbortController().signal;
    for (const pct of [10, 45, 80]) {
      engine.emit(id, { type: "rewind_progress", data: { pct } });
      await sleep(engine.paceMs() * 5, never);
    }
    // Nothing is deleted: later points are marked abandoned and later messages as reverted.
    const messages = engine.store.messages(id);
    const anchorIndex = messages.findIndex((m) => m.id === target.anchor_message_id);
    engine.store.changeMessages(id, (list) => {
      list.forEach((m, i) => {
        if (anchorIndex >= 0 && i > anchorIndex) m.reverted_timeline = 1;
        else delete m.reverted_timeline;
      });
      return true;
    });
    engine.store.updateState(id, (st) => {
      const at = st.rewind_points.findIndex((p) => p.id === target.id);
      st.rewind_points.forEach((p, i) => {
        p.abandoned = i > at;
      });
      st.current_point_id = target.id;
      st.current_phase = target.phase;
    });
    engine.emit(id, { type: "rewind_progress", data: { pct: 100 } });
    engine.emit(id, { type: "rewind_done", data: { point_id: target.id } });
    engine.emit(id, timelineMessage(engine, id));
  },

  async versions_restore_request(engine) {
    const id = engine.currentProjectId;
    if (!id) return;
    engine.emit(id, {
      type: "versions_restore_progress",
      data: { phase: "receiving", received: 1, total: 1 },
    });
    await sleep(engine.paceMs() * 5, new AbortController().signal);
    engine.emit(id, { type: "versions_restore_result", data: { success: true, message: "" } });
  },
};
