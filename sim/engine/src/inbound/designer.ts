import { isObj } from "../../../shared/validate";
import type { Engine } from "../engine";
import { InputError, needString } from "../input";
import { MAX_PAGE_SIZE, pageBefore, PAGE_SIZE } from "../snapshot";
import type { InboundHandler } from "./index";

function currentProject(engine: Engine): string {
  const id = engine.currentProjectId;
  if (!id || !engine.store.getProject(id)) throw new InputError("no project is selected");
  return id;
}

/** Stops the designer; a take-back also deletes the user's message from the designer chat. */
export function cancelDesigner(engine: Engine, projectId: string, deleteId: unknown): void {
  const takeBack = typeof deleteId === "string";
  engine.designer.cancel(projectId, takeBack);
  if (takeBack) engine.designer.removeMessage(projectId, deleteId);
}

export const designerHandlers: Record<string, InboundHandler> = {
  designer_message(engine, conn, data) {
    const projectId = currentProject(engine);
    const text = typeof data.text === "string" ? data.text : "";
    const messageId = needString(data, "message_id");
    const attachments = data.attachments ?? [];
    const tags = data.tags ?? [];
    if (!Array.isArray(attachments) || !attachments.every(isObj)) {
      throw new InputError('"attachments" must be a list of objects');
    }
    if (!Array.isArray(tags) || !tags.every(isObj)) {
      throw new InputError('"tags" must be a list of objects');
    }
    if (text.trim() === "" && attachments.length === 0) {
      throw new InputError('"text" or "attachments" must be given');
    }
    if (!conn.token) {
      conn.send({
        type: "agent_stopped",
        agent: "designer",
        data: { agent: "designer", run_id: "", error: "Sign in to talk to the designer." },
      });
      return;
    }
    if (engine.designer.busy(projectId)) {
      engine.sendError(conn, "The designer is still working on the previous message.", "designer");
      return;
    }
    // Hidden snapshots go to the designer but are not part of the chat the user sees.
    const shown = attachments.filter((a) => a.hidden !== true);
    const blocks = [
      ...(text.trim() ? [{ type: "text", content: text }] : []),
      ...shown.map((a) => ({
        type: /^image\//.test(String(a.media_type)) ? "image" : "file",
        filename: a.filename,
        path: a.path,
        media_type: a.media_type,
      })),
    ];
    engine.designer.addMessage(projectId, {
      id: messageId,
      role: "user",
      content: JSON.stringify(blocks),
      created_at: new Date().toISOString(),
    });
    engine.designer.start(projectId, text);
  },

  load_more_designer_messages(engine, conn, data) {
    const projectId = currentProject(engine);
    const limit = data.limit === undefined ? PAGE_SIZE : data.limit;
    if (
      typeof limit !== "number" ||
      !Number.isInteger(limit) ||
      limit < 1 ||
      limit > MAX_PAGE_SIZE
    ) {
      throw new InputError(`"limit" must be a whole number from 1 to ${MAX_PAGE_SIZE}`);
    }
    const page = pageBefore(
      engine.designer.messages(projectId),
      typeof data.before_id === "string" ? data.before_id : undefined,
      typeof data.before_created_at === "string" ? data.before_created_at : undefined,
      limit,
    );
    conn.send({ type: "more_designer_messages", data: page });
  },

  cancel_command(engine, conn, data) {
    const callId = needString(data, "call_id");
    if (!engine.designer.cancelCommand(callId)) {
      engine.sendError(conn, `No running command ${callId}`);
    }
  },
};
