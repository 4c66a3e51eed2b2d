import { needString } from "../input";
import type { InboundHandler } from "./index";

export const sessionHandlers: Record<string, InboundHandler> = {
  auth(engine, conn, data) {
    conn.token = needString(data, "token");
    conn.accountEmail = null;
    const token = conn.token;
    if (engine.verifier.enabled) {
      // Learn whose account this is in the background; a turn checks again before it starts.
      void engine.verifier.check(token).then((r) => {
        if (r.kind === "ok" && conn.token === token) {
          conn.accountEmail = r.email;
          if (r.email) engine.lastAccountEmail = r.email;
        }
      });
    }
  },

  deauth(_engine, conn) {
    conn.token = null;
    conn.accountEmail = null;
  },

  set_user_context(_engine, conn, data) {
    conn.userContext = data;
  },

  project_switch(engine, conn, data) {
    const id = needString(data, "project_id");
    if (!engine.store.getProject(id)) {
      engine.sendError(conn, `Unknown project: ${id}`);
      return;
    }
    engine.currentProjectId = id;
    engine.sendProjectState(conn, id);
  },

  ta_view_open(engine, conn, _data, message) {
    if (typeof message.viewer_id !== "string") return;
    const joining = !conn.viewerIds.has(message.viewer_id);
    conn.viewerIds.add(message.viewer_id);
    // A viewer that joins a session already under way gets its state at once.
    const id = engine.currentProjectId;
    const session = id ? engine.live(id).testSession : undefined;
    if (joining && session) conn.send({ type: "ta_view_state", data: session.viewState() });
  },

  ta_view_closed(_engine, conn, _data, message) {
    if (typeof message.viewer_id === "string") conn.viewerIds.delete(message.viewer_id);
  },
};
