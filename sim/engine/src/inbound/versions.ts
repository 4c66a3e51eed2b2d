import type { Connection } from "../connection";
import type { Engine } from "../engine";
import { needString } from "../input";
import { applyRewind } from "../rewind";
import { sleep } from "../runner";
import { rewindTimeline } from "../snapshot";
import type { InboundHandler } from "./index";

/** A failure armed by the control API for the next rewind, once its progress reaches `atPct`. */
export interface ArmedRewindFailure {
  atPct: number;
  message: string;
}

const armedFailures = new WeakMap<Engine, ArmedRewindFailure>();
/** Windows that asked for the timeline: they are sent a fresh one when a turn starts or ends. */
const timelineViewers = new WeakMap<Engine, Set<Connection>>();
const restoring = new WeakSet<Engine>();

export function armRewindFailure(engine: Engine, failure: ArmedRewindFailure | null): void {
  if (failure) armedFailures.set(engine, failure);
  else armedFailures.delete(engine);
}

function timelineMessage(engine: Engine, projectId: string) {
  return {
    type: "rewind_timeline",
    data: rewindTimeline(engine.store, projectId, engine.busy(projectId)),
  };
}

/** Tells the versions windows what changed (an agent started or stopped, Git came back). */
export function pushTimeline(engine: Engine, projectId: string): void {
  if (projectId !== engine.currentProjectId) return;
  const viewers = timelineViewers.get(engine);
  if (!viewers) return;
  const message = timelineMessage(engine, projectId);
  for (const conn of viewers) {
    if (conn.closed) viewers.delete(conn);
    else conn.send(message);
  }
}

const never = new AbortController().signal;

/** Git download steps the stand-in reports: received bytes of a 38 MB archive, then unpacking. */
const DOWNLOAD_TOTAL = 38_000_000;

export const versionsHandlers: Record<string, InboundHandler> = {
  rewind_timeline_request(engine, conn) {
    const id = engine.currentProjectId;
    if (!id) {
      engine.sendError(conn, "No project is selected");
      return;
    }
    let viewers = timelineViewers.get(engine);
    if (!viewers) timelineViewers.set(engine, (viewers = new Set()));
    viewers.add(conn);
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

    const failure = armedFailures.get(engine);
    armedFailures.delete(engine);
    for (const pct of [10, 45, 80]) {
      if (failure && pct > failure.atPct) {
        // A failure mid-way reaches every window, as the Engine reports it to all of them.
        engine.emit(id, { type: "rewind_failed", data: { message: failure.message } });
        return;
      }
      engine.emit(id, { type: "rewind_progress", data: { pct } });
      await sleep(engine.paceMs() * 5, never);
    }
    applyRewind(engine.store, id, target);
    engine.emit(id, { type: "rewind_progress", data: { pct: 100 } });
    engine.emit(id, { type: "rewind_done", data: { point_id: target.id } });
    engine.emit(id, timelineMessage(engine, id));
  },

  async versions_restore_request(engine) {
    const id = engine.currentProjectId;
    if (!id || restoring.has(engine)) return;
    restoring.add(engine);
    try {
      for (let step = 1; step <= 4; step += 1) {
        engine.emit(id, {
          type: "versions_restore_progress",
          data: {
            phase: "downloading",
            received: (DOWNLOAD_TOTAL * step) / 4,
            total: DOWNLOAD_TOTAL,
          },
        });
        await sleep(engine.paceMs() * 10, never);
      }
      engine.emit(id, {
        type: "versions_restore_progress",
        data: { phase: "unpacking", received: 0, total: 0 },
      });
      await sleep(engine.paceMs() * 10, never);
      engine.store.updateState(id, (st) => {
        st.git_available = true;
      });
      engine.emit(id, { type: "versions_restore_result", data: { success: true, message: "" } });
      pushTimeline(engine, id);
    } finally {
      restoring.delete(engine);
    }
  },
};
