import { InputError, needString } from "../input";
import { devLive } from "../steps/dev";
import { designerHandlers } from "./designer";
import type { InboundHandler } from "./index";

/** The current project, or an error to the window when none is selected. */
function currentProject(engine: Parameters<InboundHandler>[0]): string {
  const id = engine.currentProjectId;
  if (!id || !engine.store.getProject(id)) throw new InputError("no project is selected");
  return id;
}

/** Answers a waiting step; a window that names nothing waiting gets an error. */
function answer(
  engine: Parameters<InboundHandler>[0],
  conn: Parameters<InboundHandler>[1],
  key: string,
  value: string,
  what: string,
): void {
  const waiter = devLive.waiters.get(key);
  if (waiter) waiter(value);
  else engine.sendError(conn, `No ${what} ${key}`);
}

export const devHandlers: Record<string, InboundHandler> = {
  agent_resume(engine, conn, data) {
    answer(engine, conn, needString(data, "run_id"), "resume", "paused run");
  },

  agent_stop(engine, conn, data) {
    answer(engine, conn, needString(data, "run_id"), "stop", "paused run");
  },

  retry_dev(engine, conn, data) {
    const projectId = needString(data, "project_id");
    const waiter = devLive.retries.get(projectId);
    if (waiter) waiter("retry");
    else engine.sendError(conn, `No failed developer run in ${projectId}`);
  },

  // The developer's held commands first; any other command is the designer's to stop.
  cancel_command(engine, conn, data, message) {
    const waiter = devLive.waiters.get(needString(data, "call_id"));
    if (waiter) waiter("cancel");
    else return designerHandlers.cancel_command?.(engine, conn, data, message);
  },

  subagent_kill(engine, conn, data) {
    const id = needString(data, "id");
    if (!devLive.endHelper(currentProject(engine), id)) {
      engine.sendError(conn, `No running sub-agent ${id}`);
    }
  },
};
