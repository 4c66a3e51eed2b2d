// Developer-run steps that wait for the user: a paused run (Continue / Stop),
// a failed run (Retry), a command left running until it is stopped, and
// sub-agents that run until they end or are killed.
import type { Obj } from "../../../shared/validate";
import { TurnAborted } from "../runner";
import type { ScenarioStep } from "../scenario";
import type { WireMessage } from "../types";
import { runWorkload, WORKLOAD_FIELDS, type WorkloadContext } from "./devWorkload";

/** What a step needs from the turn that plays it. */
export interface DevStepContext extends WorkloadContext {
  projectId: string;
  signal: AbortSignal;
  emit(type: string, agent: string | undefined, data: Obj): void;
  runId(agent: string): string | undefined;
  nextId(prefix: string): string;
  /** Plays the agent's `agent_start` again (a resumed run) or ends its run. */
  restartAgent(agent: string, resumed: boolean): void;
  stopAgent(agent: string): void;
  pause(units: number): Promise<void>;
}

export interface Helper {
  id: string;
  parent: string;
  project_id: string;
  model: string;
  prompt: string;
  started_at: number;
  skill_label?: string;
}

type Waiter = (value: string) => void;

/** Live developer state of every project, shared by the steps and the inbound handlers. */
class DevLive {
  /** Run id or call id to the step waiting on it. */
  readonly waiters = new Map<string, Waiter>();
  /** Project id to its running helpers. */
  readonly helpers = new Map<string, Helper[]>();
  /** Project id to its waiting retry. */
  readonly retries = new Map<string, Waiter>();
  /** Called when the windows must hear of a project's event. */
  emit: (projectId: string, message: WireMessage) => void = () => undefined;

  running(projectId: string): Helper[] {
    return this.helpers.get(projectId) ?? [];
  }

  endHelper(projectId: string, id: string): boolean {
    const list = this.running(projectId);
    if (!list.some((h) => h.id === id)) return false;
    this.helpers.set(
      projectId,
      list.filter((h) => h.id !== id),
    );
    this.emit(projectId, { type: "subagent_ended", data: { id } });
    this.waiters.get(`helpers:${projectId}`)?.("");
    return true;
  }

  reset(): void {
    this.waiters.clear();
    this.helpers.clear();
    this.retries.clear();
  }
}

export const devLive = new DevLive();

function waitFor(table: Map<string, Waiter>, key: string, signal: AbortSignal): Promise<string> {
  return new Promise((resolve, reject) => {
    const onAbort = () => {
      table.delete(key);
      reject(new TurnAborted());
    };
    if (signal.aborted) return onAbort();
    signal.addEventListener("abort", onAbort, { once: true });
    table.set(key, (value) => {
      signal.removeEventListener("abort", onAbort);
      table.delete(key);
      resolve(value);
    });
  });
}

export const DEV_STEP_FIELDS = {
  dev_pause: { cause: "string?", reason: "string?", attempts: "number?" },
  dev_error: { error: "string?" },
  held_command: {
    command: "string",
    output: "text-or-lines?",
    timeout_s: "number?",
    backgrounded: "boolean?",
  },
  subagent_start: {
    id: "string",
    parent: "string?",
    model: "string?",
    prompt: "string?",
    skill_label: "string?",
  },
  subagent_action: { id: "string", last_action: "string" },
  subagent_end: { id: "string" },
  subagents_wait: {},
  dev_workload: WORKLOAD_FIELDS,
} as const;

export function isDevStep(action: string): boolean {
  return Object.hasOwn(DEV_STEP_FIELDS, action);
}

export async function runDevStep(ctx: DevStepContext, s: ScenarioStep): Promise<void> {
  switch (s.do) {
    case "dev_pause": {
      const runId = ctx.runId("dev") ?? ctx.nextId("run");
      ctx.emit("agent_paused", "dev", {
        agent: "dev",
        run_id: runId,
        cause: s.cause ?? "round_cap",
        reason: s.reason ?? "",
        attempts: s.attempts ?? 0,
      });
      const answer = await waitFor(devLive.waiters, runId, ctx.signal);
      if (answer === "resume") ctx.restartAgent("dev", true);
      else {
        ctx.emit("dev_status", "dev", { status: "dev_cancelled" });
        ctx.stopAgent("dev");
      }
      return;
    }
    case "dev_error": {
      ctx.emit("dev_status", "dev", { status: "dev_error", error: s.error ?? "The build failed" });
      ctx.stopAgent("dev");
      // The scenario goes on once the user asks for a retry.
      await waitFor(devLive.retries, ctx.projectId, ctx.signal);
      return;
    }
    case "held_command": {
      const callId = ctx.nextId("call");
      const command = s.command as string;
      const timeoutS = (s.timeout_s as number | undefined) ?? 120;
      ctx.emit("tool_call_start", "dev", {
        call_id: callId,
        tool_name: "run_command",
        label: `Running ${command}`,
        command_info: { command, timeout_s: timeoutS },
      });
      const output = s.output === undefined ? [] : Array.isArray(s.output) ? s.output : [s.output];
      for (const chunk of output as string[]) {
        await ctx.pause(2);
        ctx.emit("command_output", "dev", { call_id: callId, chunk });
      }
      if (s.backgrounded === true) {
        ctx.emit("tool_call_result", "dev", {
          call_id: callId,
          tool_name: "run_command",
          label: `Ran ${command}`,
          is_error: false,
          tool_meta: { kind: "bash", stdout: output.join(""), backgrounded: true },
        });
      }
      await waitFor(devLive.waiters, callId, ctx.signal);
      if (s.backgrounded === true) {
        ctx.emit("command_background_ended", "dev", { call_id: callId, killed: true });
      } else {
        ctx.emit("tool_call_result", "dev", {
          call_id: callId,
          tool_name: "run_command",
          label: `Ran ${command}`,
          is_error: true,
          tool_meta: { kind: "bash", stdout: "" },
        });
      }
      return;
    }
    case "subagent_start": {
      const helper: Helper = {
        id: s.id as string,
        parent: (s.parent as string | undefined) ?? "dev",
        project_id: ctx.projectId,
        model: (s.model as string | undefined) ?? "gemini-3-flash",
        prompt: (s.prompt as string | undefined) ?? "",
        started_at: Date.now(),
        ...(typeof s.skill_label === "string" ? { skill_label: s.skill_label } : {}),
      };
      devLive.helpers.set(ctx.projectId, [
        ...devLive.running(ctx.projectId).filter((h) => h.id !== helper.id),
        helper,
      ]);
      ctx.emit("subagent_started", undefined, { ...helper });
      return;
    }
    case "subagent_action":
      ctx.emit("subagent_update", undefined, { id: s.id, last_action: s.last_action });
      return;
    case "subagent_end":
      devLive.endHelper(ctx.projectId, s.id as string);
      return;
    case "subagents_wait":
      while (devLive.running(ctx.projectId).length > 0) {
        await waitFor(devLive.waiters, `helpers:${ctx.projectId}`, ctx.signal);
      }
      return;
    case "dev_workload":
      return runWorkload(ctx, s);
    default:
      throw new Error(`unknown action ${s.do}`);
  }
}
