import { randomUUID } from "node:crypto";
import { InputError, needString } from "../input";
import { readForPreview } from "../project-files";
import { parseScenario } from "../scenario";
import type { InboundHandler } from "./index";

/** What the agent does with a failed deployment when no scenario is queued. */
const FIX_SCENARIO = parseScenario(
  {
    name: "deploy-fix",
    description: "The agent looks at a failed deployment.",
    steps: [
      { do: "agent_start" },
      {
        do: "say",
        text: 'The deploy of "{{name}}" did not finish ({{status}}). Let me look at what went wrong: {{content}}',
      },
      { do: "agent_done" },
    ],
  },
  "deploy-fix",
);

const optionalText = (value: unknown, key: string): string => {
  if (value === undefined) return "";
  if (typeof value !== "string") throw new InputError(`"${key}" must be a string`);
  return value;
};

export const deployHandlers: Record<string, InboundHandler> = {
  /** A failed deployment handed to the agent: stored as a note and answered with a turn. */
  deploy_fix(engine, conn, data) {
    const projectId = needString(data, "project_id");
    const deployId = needString(data, "deploy_id");
    const name = needString(data, "name", true);
    const status = optionalText(data.status, "status");
    const errorMessage = optionalText(data.error_message, "error_message");
    optionalText(data.build_log, "build_log");
    if (!engine.store.getProject(projectId)) throw new InputError(`unknown project ${projectId}`);
    if (engine.currentProjectId !== projectId) {
      throw new InputError(`project ${projectId} is not the current project`);
    }
    if (!conn.token) {
      conn.send({
        type: "agent_stopped",
        agent: "main",
        data: { agent: "main", run_id: "", error: "Sign in to talk to the agent." },
      });
      return;
    }
    if (engine.busy(projectId)) {
      engine.sendError(conn, "The agent is still working on the previous message.", "main");
      return;
    }
    const messageId = randomUUID();
    engine.store.addMessage(projectId, {
      id: messageId,
      role: "user",
      content: `Fix the failed deploy of ${name || deployId}.${errorMessage ? `\n\n${errorMessage}` : ""}`,
      created_at: new Date().toISOString(),
    });
    const queued = engine.queuedScenarios.shift();
    engine.startTurn(projectId, queued ?? FIX_SCENARIO, {
      content: errorMessage || "no error message was given",
      message_id: messageId,
      name,
      status: status || "failed",
      deploy_id: deployId,
    });
  },

  /** The present content of a project file, answered to the window that asked. */
  dev_file_read_request(engine, conn, data) {
    const relative = needString(data, "path");
    const projectId = engine.currentProjectId;
    if (!projectId || !engine.store.getProject(projectId)) {
      throw new InputError("no project is selected");
    }
    conn.send({
      type: "dev_file_read_result",
      data: { ...readForPreview(engine.store.workspaceDir(projectId), relative) },
    });
  },
};
