import { isObj } from "../../../shared/validate";
import type { Engine } from "../engine";
import { InputError, needString } from "../input";
import { MAX_PAGE_SIZE, pageBefore, PAGE_SIZE } from "../snapshot";
import { compactSegment, flowWaiters, visibleMessages } from "../steps/flows";
import { cancelDesigner } from "./designer";
import type { InboundHandler } from "./index";

const AGENTS = ["main", "designer", "dev"];

/** The current project, or an error to the window when none is selected. */
function currentProject(engine: Engine): string {
  const id = engine.currentProjectId;
  if (!id || !engine.store.getProject(id)) throw new InputError("no project is selected");
  return id;
}

/** The text a search result shows around the hit. */
function snippet(text: string, at: number, length: number): string {
  const start = Math.max(0, at - 40);
  const end = Math.min(text.length, at + length + 60);
  return `${start > 0 ? "…" : ""}${text.slice(start, end)}${end < text.length ? "…" : ""}`;
}

/** Plain text of stored content: text blocks joined, or the text itself. */
function plainText(content: string): string {
  try {
    const blocks: unknown = JSON.parse(content);
    if (Array.isArray(blocks)) {
      return blocks
        .filter((b) => isObj(b) && b.type === "text" && typeof b.content === "string")
        .map((b) => (b as { content: string }).content)
        .join("\n");
    }
  } catch {
    // Not JSON: the content is the text.
  }
  return content;
}

export const chatHandlers: Record<string, InboundHandler> = {
  async user_message(engine, conn, data) {
    const projectId = needString(data, "project_id");
    const content = needString(data, "content", true);
    const messageId = needString(data, "message_id");
    const attachments = data.attachments ?? [];
    if (!Array.isArray(attachments) || !attachments.every(isObj)) {
      throw new InputError('"attachments" must be a list of objects');
    }
    if (!engine.store.getProject(projectId)) throw new InputError(`unknown project ${projectId}`);
    const stop = (error: string) =>
      conn.send({
        type: "agent_stopped",
        agent: "main",
        data: { agent: "main", run_id: "", error },
      });
    if (!conn.token) {
      stop("Sign in to talk to the agent.");
      return;
    }
    if (engine.busy(projectId)) {
      engine.sendError(conn, "The agent is still working on the previous message.", "main");
      return;
    }
    const account = await engine.verifier.check(conn.token);
    if (account.kind === "unauthorized") {
      stop("Your sign-in has expired. Sign in again to talk to the agent.");
      return;
    }
    if (account.kind === "ok" && account.email) engine.lastAccountEmail = account.email;

    const blocks = [
      ...(content ? [{ type: "text", content }] : []),
      ...attachments.map((a) => ({
        type: a.kind === "image" ? "image" : "file",
        filename: a.filename,
        path: a.path,
        media_type: a.media_type,
      })),
    ];
    engine.store.addMessage(projectId, {
      id: messageId,
      role: "user",
      content: attachments.length ? JSON.stringify(blocks) : content,
      created_at: new Date().toISOString(),
    });
    engine.startTurn(projectId, engine.takeScenario(content), {
      content,
      message_id: messageId,
    });
  },

  cancel(engine, _conn, data) {
    const agent = needString(data, "agent");
    if (!AGENTS.includes(agent))
      throw new InputError(`"agent" must be one of ${AGENTS.join(", ")}`);
    const projectId = currentProject(engine);
    if (agent === "designer") {
      cancelDesigner(engine, projectId, data.delete_message_id);
      return;
    }
    engine.cancel(projectId, agent);
    if (typeof data.delete_message_id === "string") {
      engine.store.removeMessage(projectId, data.delete_message_id);
    }
  },

  request_response(engine, conn, data) {
    const requestId = needString(data, "request_id");
    if (typeof data.accepted !== "boolean")
      throw new InputError('"accepted" must be true or false');
    if (!engine.resolveGate(currentProject(engine), requestId, data.accepted)) {
      engine.sendError(conn, `No pending request ${requestId}`);
    }
  },

  submit_questions(engine, _conn, data) {
    const batchId = needString(data, "batch_id");
    const answers = data.answers ?? {};
    if (!isObj(answers)) throw new InputError('"answers" must be an object');
    engine.answerQuestions(currentProject(engine), batchId, answers);
  },

  load_more_messages(engine, conn, data) {
    const projectId = needString(data, "project_id");
    if (!engine.store.getProject(projectId)) throw new InputError(`unknown project ${projectId}`);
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
      visibleMessages(engine.store, projectId),
      typeof data.before_id === "string" ? data.before_id : undefined,
      typeof data.before_created_at === "string" ? data.before_created_at : undefined,
      limit,
    );
    conn.send({ type: "more_messages", data: page });
  },

  load_compact_segment(engine, conn, data) {
    const compactId = needString(data, "compact_id");
    const projectId =
      typeof data.project_id === "string" ? data.project_id : currentProject(engine);
    if (!engine.store.getProject(projectId)) throw new InputError(`unknown project ${projectId}`);
    // An unknown checkpoint has no messages to show.
    conn.send({
      type: "compact_segment",
      data: { compact_id: compactId, messages: compactSegment(engine.store, projectId, compactId) },
    });
  },

  cancel_image(engine, conn, data) {
    const blockId = needString(data, "block_id");
    if (!flowWaiters.answer(`image:${blockId}`, { cancelled: true })) {
      engine.sendError(conn, `Image ${blockId} can no longer be cancelled`);
    }
  },

  // The main window's answers when the agent asked to see the user's terminals.
  terminal_list_result(engine, conn, data) {
    const id = needString(data, "request_id");
    if (!flowWaiters.answer(`terminal:${id}`, data)) engine.log(`ws#${conn.id} late answer ${id}`);
  },

  terminal_read_result(engine, conn, data) {
    const id = needString(data, "request_id");
    if (!flowWaiters.answer(`terminal:${id}`, data)) engine.log(`ws#${conn.id} late answer ${id}`);
  },

  search_messages(engine, conn, data) {
    const query = needString(data, "query");
    const scope = typeof data.scope === "string" ? data.scope : "main";
    const needle = query.trim().toLowerCase();
    const results = [];
    if (scope === "main" || scope === "designer") {
      const projectId = currentProject(engine);
      const list =
        scope === "main" ? engine.store.messages(projectId) : engine.designer.messages(projectId);
      for (const m of list) {
        const text = plainText(m.content);
        const at = text.toLowerCase().indexOf(needle);
        if (at >= 0) {
          results.push({
            id: m.id,
            role: m.role,
            agent: m.agent,
            snippet: snippet(text, at, needle.length),
          });
        }
      }
    }
    conn.send({ type: "message_search_results", data: { query, scope, results } });
  },
};
