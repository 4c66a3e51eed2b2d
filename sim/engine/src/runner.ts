import { randomUUID } from "node:crypto";
import type { Log } from "../../shared/log";
import { isObj, type Obj } from "../../shared/validate";
import { MessageBuilder } from "./message-builder";
import { recordToolWrite } from "./project-files";
import { isDeployStep, runDeployStep } from "./steps/deploy";
import { devLive, isDevStep, runDevStep, type DevStepContext } from "./steps/dev";
import { isFlowStep, runFlowStep } from "./steps/flows";
import { isSettingsStep, runSettingsStep } from "./steps/settings";
import { fillTemplate, type Scenario, type ScenarioStep } from "./scenario";
import type { Store } from "./store";
import { makeRewindPoint, shownPoint } from "./rewind";
import { runTestSession, type TestSession } from "./testSession";
import type { PlanStep, TestingStep, WireMessage } from "./types";

/** What a running turn needs from the Engine around it. */
export interface TurnHost {
  store: Store;
  log: Log;
  paceMs(): number;
  emit(projectId: string, message: WireMessage): void;
  /** Sends only to windows that registered as live test viewers. */
  emitToViewers(projectId: string, message: WireMessage): void;
  nextId(prefix: string): string;
  awaitGate(projectId: string, requestId: string, signal: AbortSignal): Promise<boolean>;
  awaitAnswers(batchId: string, signal: AbortSignal): Promise<void>;
  /** Per-project live facts that a `project_state` snapshot reports. */
  live(projectId: string): LiveState;
  /** Starts the designer on a request in its own chat; false while it is already working. */
  startDesigner(projectId: string, request: string): boolean;
}

/** What a preview agent (planner, research) has streamed in its open run. */
export interface PreviewEntry {
  active_type: string;
  content: string;
  reasoning: string;
  tool_activity: string;
}

/** Agents that write into a preview panel rather than a chat. */
const PREVIEW_AGENTS = new Set(["planner", "research"]);

export interface LiveState {
  /** Run id of the main agent's turn in progress; its events are replayed to late windows. */
  mainRunId: string | null;
  replay: WireMessage[];
  dev: {
    running: boolean;
    status: string | null;
    step_number: number | null;
    step_title: string | null;
    /** Milliseconds since the epoch, as the windows expect. */
    span_started_at: number | null;
  };
  /** Preview agents with an open run, by name; a snapshot's `preview_state`. */
  previews: Record<string, PreviewEntry>;
  /** The project's live test session, running or last ended. */
  testSession?: TestSession;
}

/**
 * Whether a project's events are kept for windows that open it later: while the main agent or
 * the developer runs, a snapshot replays what the open runs have sent so far.
 */
export function replaying(live: LiveState): boolean {
  return live.mainRunId !== null || live.dev.running;
}

/** A run ended: its events leave the replay, and the replay goes once no replayed run is open. */
function runEnded(live: LiveState, agent: string): void {
  if (agent === "main") live.mainRunId = null;
  if (agent === "dev") live.dev.running = false;
  if (agent !== "main" && agent !== "dev") return;
  live.replay = replaying(live) ? live.replay.filter((m) => m.agent !== agent) : [];
}

export class TurnAborted extends Error {
  constructor() {
    super("turn aborted");
  }
}

export function sleep(ms: number, signal: AbortSignal): Promise<void> {
  return new Promise((resolve, reject) => {
    if (signal.aborted) return reject(new TurnAborted());
    const onAbort = () => {
      clear();
      reject(new TurnAborted());
    };
    // Even at full speed, yield to the event loop so sockets and other turns keep moving.
    const handle = ms > 0 ? setTimeout(done, ms) : setImmediate(done);
    function clear() {
      if (ms > 0) clearTimeout(handle as NodeJS.Timeout);
      else clearImmediate(handle as NodeJS.Immediate);
      signal.removeEventListener("abort", onAbort);
    }
    function done() {
      signal.removeEventListener("abort", onAbort);
      resolve();
    }
    signal.addEventListener("abort", onAbort, { once: true });
  });
}

/** Timer step of a fixed-rate token stream. */
const RATE_TICK_MS = 4;

/** Word-sized pieces, the way a model's tokens arrive. */
function chunks(text: string): string[] {
  return text.match(/\S+\s*|\s+/g) ?? [];
}

function lines(text: string): string[] {
  const list = text.split("\n");
  if (list.length > 1 && list[list.length - 1] === "") list.pop();
  return list;
}

const TOOL_VERBS: Record<string, [string, string]> = {
  create_file: ["Writing", "Wrote"],
  edit_file: ["Editing", "Edited"],
  read_file: ["Reading", "Read"],
};

/**
 * One agent turn: the steps of a scenario played against the current project, streamed to the
 * windows and stored like a real session's output.
 */
export class Turn {
  private readonly controller = new AbortController();
  private readonly runs = new Map<string, { runId: string; startedAt: number }>();
  private builder: MessageBuilder | null = null;
  private readonly stopped = new Set<string>();
  private readonly vars: Record<string, string>;
  /** The question batch this turn opened last, which the agent may take back. */
  private lastBatch: { agent: string; batchId: string } | null = null;
  /** A block the next main reply opens with (the banner of the steps just built). */
  private openingBlock: Obj | null = null;

  constructor(
    private readonly host: TurnHost,
    readonly projectId: string,
    private readonly scenario: Scenario,
    vars: Record<string, string>,
  ) {
    this.vars = { ...vars, project_id: projectId };
  }

  get signal(): AbortSignal {
    return this.controller.signal;
  }

  /** Agents whose runs are open in this turn. */
  activeAgents(): string[] {
    return [...this.runs.keys()];
  }

  abort(): void {
    this.controller.abort();
  }

  /** Ends one agent's open run now; the rest of the turn goes on without its steps. */
  stopAgent(agent: string): boolean {
    if (!this.runs.has(agent)) return false;
    this.stopped.add(agent);
    this.agentDone(agent);
    return true;
  }

  async run(): Promise<void> {
    try {
      await this.steps(this.scenario.steps);
    } catch (err) {
      if (!(err instanceof TurnAborted)) {
        this.host.log(`scenario ${this.scenario.name} failed: ${(err as Error).stack ?? err}`);
        this.emit("error", "server", { message: `Scenario failed: ${(err as Error).message}` });
      }
    } finally {
      this.closeOpenRuns();
    }
  }

  private async steps(list: readonly ScenarioStep[]): Promise<void> {
    for (const raw of list) {
      if (this.signal.aborted) throw new TurnAborted();
      // A stopped agent's remaining steps are dropped until it starts again.
      const stepAgent = typeof raw.agent === "string" ? raw.agent : "main";
      if (this.stopped.has(stepAgent)) {
        if (raw.do !== "agent_start") continue;
        this.stopped.delete(stepAgent);
      }
      const vars = { ...this.vars };
      for (const [agent, run] of this.runs) vars[`run.${agent}`] = run.runId;
      await this.step(fillTemplate(raw, vars));
    }
  }

  private emit(type: string, agent: string | undefined, data: Obj): void {
    const run = agent ? this.runs.get(agent) : undefined;
    const payload = run && data.run_id === undefined ? { ...data, run_id: run.runId } : data;
    this.host.emit(
      this.projectId,
      agent ? { type, agent, data: payload } : { type, data: payload },
    );
  }

  private pause(units: number): Promise<void> {
    return sleep(this.host.paceMs() * units, this.signal);
  }

  private async stream(
    agent: string,
    text: string,
    extra: Obj,
    onChunk: (c: string) => void,
    tokensPerSecond?: number,
  ) {
    const pieces = chunks(text);
    if (tokensPerSecond !== undefined && tokensPerSecond > 0) {
      // A fixed rate whatever the pace: every few milliseconds, the tokens now due.
      const started = performance.now();
      let sent = 0;
      while (sent < pieces.length) {
        const due = Math.ceil(((performance.now() - started) / 1000) * tokensPerSecond);
        for (const piece of pieces.slice(sent, Math.max(sent + 1, due))) {
          this.emit("token", agent, { text: piece, ...extra });
          onChunk(piece);
          sent += 1;
        }
        if (sent < pieces.length) await sleep(RATE_TICK_MS, this.signal);
      }
      return;
    }
    for (const piece of pieces) {
      this.emit("token", agent, { text: piece, ...extra });
      onChunk(piece);
      await this.pause(1);
    }
  }

  private async step(s: ScenarioStep): Promise<void> {
    const agent = typeof s.agent === "string" ? s.agent : "main";
    switch (s.do) {
      case "agent_start":
        return this.agentStart(agent, s.resumed === true);
      case "agent_done":
        return this.agentDone(agent);
      case "agent_failed":
        return this.agentFailed(agent, s.error as string);
      case "relay_round": {
        const model = s.model as string | undefined;
        const round = (s.round as number | undefined) ?? 0;
        this.emit("relay_round", agent, {
          agent,
          channel: s.channel,
          model,
          round,
          label: s.label,
        });
        if (agent === "main" && s.channel === "exchange" && model) {
          this.builder?.startSegment(model, round, s.label as string | undefined);
        }
        return;
      }
      case "reason":
      case "say":
        return this.tokens(agent, s);
      case "tool":
        return this.tool(agent, s);
      case "command":
        return this.tool(agent, {
          do: "tool",
          tool: "run_command",
          command: s.command,
          output: Array.isArray(s.output) ? s.output.join("") : s.output,
          output_lines: Array.isArray(s.output) ? s.output : undefined,
          // A backgrounded command goes on running; its exit code comes when it ends.
          is_error: s.backgrounded !== true && typeof s.exit_code === "number" && s.exit_code !== 0,
          exit_code: s.exit_code,
          timeout_s: s.timeout_s ?? 120,
          backgrounded: s.backgrounded,
        });
      case "questions":
        return this.questions(agent, s);
      case "questions_clear": {
        const last = this.lastBatch;
        if (!last) throw new Error("questions_clear: no question batch was opened");
        this.lastBatch = null;
        this.emit("questions_cleared", last.agent, { batch_id: last.batchId });
        return;
      }
      case "gate":
        return this.gate(s);
      case "phase": {
        const state = this.host.store.updateState(this.projectId, (st) => {
          st.current_phase = s.phase as string;
          if (typeof s.milestone === "number") st.current_milestone = s.milestone;
        });
        this.emit("phase_change", undefined, {
          phase: state.current_phase,
          milestone: state.current_milestone,
        });
        return;
      }
      case "step":
        return this.planStep(s);
      case "testing_step":
        return this.testingStep(s);
      case "steps_cleared":
        this.host.store.updateState(this.projectId, (st) => {
          st.steps = [];
        });
        this.emit("steps_cleared", undefined, {});
        return;
      case "step_removed": {
        const { milestone, step_number } = s as Obj;
        this.host.store.updateState(this.projectId, (st) => {
          st.steps = st.steps.filter(
            (p) => !(p.milestone === milestone && p.step_number === step_number),
          );
        });
        this.emit("step_removed", undefined, { milestone, step_number });
        return;
      }
      case "testing_step_removed": {
        const { milestone, step_number, test_number } = s as Obj;
        this.host.store.updateState(this.projectId, (st) => {
          st.testing_steps = st.testing_steps.filter(
            (t) =>
              !(
                t.milestone === milestone &&
                t.step_number === step_number &&
                t.test_number === test_number
              ),
          );
        });
        this.emit("testing_step_removed", undefined, { milestone, step_number, test_number });
        return;
      }
      case "planner_run":
        this.emit("planner_run", undefined, {
          run_id: this.runs.get("planner")?.runId ?? this.host.nextId("run"),
          cancelable: s.cancelable !== false,
        });
        return;
      case "planner_error":
        this.emit("planner_error", undefined, { error: s.error, source: "planner" });
        return;
      case "ux_stage":
        this.emit("ux_planning_stage", undefined, {
          stage: s.stage,
          total: s.total,
          label: s.label,
        });
        return;
      case "agent_retry":
        this.emit("agent_retry", undefined, {
          agent,
          attempt: s.attempt,
          maxRetries: s.max_retries,
          delayMs: s.delay_ms,
          error: s.error,
          ...(s.detail === undefined ? {} : { detail: s.detail }),
        });
        if (this.host.paceMs() > 0) await sleep(s.delay_ms as number, this.signal);
        return;
      case "context_fill":
        this.emit("context_fill", agent, { agent, tokens: s.tokens, budget: s.budget });
        return;
      case "dev_status":
        return this.devStatus(s);
      case "rewind_point":
        return this.rewindPoint(s);
      case "file_diff": {
        const data = {
          filename: s.filename,
          hunks: s.hunks,
          added: s.added ?? 0,
          removed: s.removed ?? 0,
        };
        this.emit("file_diff", agent, data);
        this.attachBlock({ type: "diff", ...data });
        return;
      }
      case "worked": {
        const id = randomUUID();
        this.host.store.addMessage(this.projectId, {
          id,
          role: "assistant",
          agent: "main",
          content: JSON.stringify([{ type: "worked_for", label: s.label, ms: s.ms }]),
          created_at: new Date().toISOString(),
        });
        this.emit("agent_worked", "main", { message_id: id, label: s.label, ms: s.ms });
        return;
      }
      case "reply_suggestion":
        this.emit("reply_suggestion", agent, { text: s.text });
        return;
      case "pause":
        if (this.host.paceMs() > 0) await sleep(s.ms as number, this.signal);
        return;
      case "send":
        this.host.emit(this.projectId, s.message as WireMessage);
        return;
      case "test_session":
        return runTestSession(this.host, this.projectId, s, this.signal);
      case "designer_run":
        // The designer works in its own chat; the turn goes on beside it.
        if (!this.host.startDesigner(this.projectId, s.request as string)) {
          this.host.log(`designer already working on ${this.projectId}; not started again`);
        }
        return;
      default:
        if (isDevStep(s.do)) return runDevStep(this.devStepContext(), s);
        if (isSettingsStep(s.do)) {
          return runSettingsStep(
            {
              projectId: this.projectId,
              store: this.host.store,
              log: this.host.log,
              emit: (type, agent, data) => this.emit(type, agent, data),
              attachBlock: (block) => this.attachBlock(block),
              hold: (ms) => (this.host.paceMs() > 0 ? sleep(ms, this.signal) : Promise.resolve()),
            },
            s,
          );
        }
        if (isFlowStep(s.do)) {
          return runFlowStep(
            {
              projectId: this.projectId,
              store: this.host.store,
              log: this.host.log,
              signal: this.signal,
              emit: (type, agent, data) => this.emit(type, agent, data),
              nextId: (prefix) => this.host.nextId(prefix),
              pause: (units) => this.pause(units),
              hold: (ms) => (this.host.paceMs() > 0 ? sleep(ms, this.signal) : Promise.resolve()),
              attachBlock: (block) => this.attachBlock(block),
              replyOpen: () => this.builder !== null,
              nextReplyOpensWith: (block) => {
                this.openingBlock = block;
              },
              say: (text) => this.tokens("main", { do: "say", text }),
              updatesDir: this.host.store.updatesDir(),
            },
            s,
          );
        }
        if (isDeployStep(s.do)) {
          return runDeployStep(
            {
              projectId: this.projectId,
              store: this.host.store,
              emit: (type, data) => this.emit(type, undefined, data),
              pause: (units) => this.pause(units),
            },
            s,
          );
        }
        throw new Error(`unknown action ${s.do}`);
    }
  }

  private devStepContext(): DevStepContext {
    devLive.emit = (projectId, message) => this.host.emit(projectId, message);
    return {
      projectId: this.projectId,
      signal: this.signal,
      emit: (type, agent, data) => this.emit(type, agent, data),
      runId: (agent) => this.runs.get(agent)?.runId,
      nextId: (prefix) => this.host.nextId(prefix),
      restartAgent: (agent, resumed) => this.agentStart(agent, resumed),
      stopAgent: (agent) => {
        this.stopAgent(agent);
      },
      pause: (units) => this.pause(units),
      sleep: (ms) => sleep(ms, this.signal),
      replyText: (piece) => this.builder?.text(piece),
      recordWrite: (relative, content) =>
        recordToolWrite(this.host.store.workspaceDir(this.projectId), "create_file", relative, {
          content,
        }),
    };
  }

  private agentStart(agent: string, resumed: boolean): void {
    const runId = this.host.nextId("run");
    this.runs.set(agent, { runId, startedAt: Date.now() });
    const live = this.host.live(this.projectId);
    if ((agent === "main" || agent === "dev") && !replaying(live)) live.replay = [];
    if (agent === "main") {
      this.builder = new MessageBuilder();
      if (this.openingBlock) this.builder.block(this.openingBlock);
      this.openingBlock = null;
      live.mainRunId = runId;
    }
    if (agent === "dev") live.dev.running = true;
    if (PREVIEW_AGENTS.has(agent)) {
      live.previews[agent] = { active_type: "code", content: "", reasoning: "", tool_activity: "" };
    }
    this.emit("agent_start", agent, { agent, run_id: runId, resumed });
  }

  private agentDone(agent: string): void {
    const run = this.runs.get(agent);
    if (!run) return;
    if (agent === "main") this.flushMessage();
    this.emit("agent_done", agent, { agent, run_id: run.runId });
    this.runs.delete(agent);
    const live = this.host.live(this.projectId);
    runEnded(live, agent);
    delete live.previews[agent];
    this.host.store.updateState(this.projectId, (st) => {
      const usage = (st.usage[agent] ??= { calls: 0, cents: 0, ms: 0 });
      usage.calls += 1;
      usage.ms += Date.now() - run.startedAt;
      usage.cents += agent === "dev" ? 4.2 : 1.3;
    });
  }

  /** A run that dies on an error: the error is reported and the run stops without finishing. */
  private agentFailed(agent: string, error: string): void {
    const run = this.runs.get(agent);
    if (!run) throw new Error(`agent_failed: ${agent} has no open run`);
    if (agent === "main") this.flushMessage();
    this.emit("error", agent, { agent, message: error });
    this.emit("agent_stopped", agent, { agent, run_id: run.runId, error });
    this.runs.delete(agent);
    const live = this.host.live(this.projectId);
    runEnded(live, agent);
    delete live.previews[agent];
  }

  /** Ends runs a cancel or a failure left open, so no window keeps a spinner forever. */
  private closeOpenRuns(): void {
    for (const agent of this.activeAgents()) {
      if (agent === "dev") this.devStatus({ do: "dev_status", status: "dev_cancelled" });
      this.agentDone(agent);
    }
  }

  private flushMessage(): void {
    const builder = this.builder;
    this.builder = null;
    if (!builder || builder.isEmpty()) return;
    this.host.store.addMessage(this.projectId, {
      id: randomUUID(),
      role: "assistant",
      agent: "main",
      content: builder.content(),
      created_at: new Date().toISOString(),
    });
  }

  /** A block for the reply in progress, or else for the last stored message (as the UI does). */
  private attachBlock(block: Obj): void {
    if (this.builder) {
      this.builder.block(block);
      return;
    }
    let attached = false;
    this.host.store.changeMessages(this.projectId, (list) => {
      const last = list[list.length - 1];
      if (!last || last.role !== "assistant") return false;
      let blocks: unknown;
      try {
        blocks = JSON.parse(last.content);
      } catch {
        blocks = null;
      }
      const list2 = Array.isArray(blocks) ? blocks : [{ type: "text", content: last.content }];
      list2.push(block);
      last.content = JSON.stringify(list2);
      attached = true;
      return true;
    });
    if (!attached) {
      this.host.store.addMessage(this.projectId, {
        id: randomUUID(),
        role: "assistant",
        agent: "main",
        content: JSON.stringify([block]),
        created_at: new Date().toISOString(),
      });
    }
  }

  private async tokens(agent: string, s: ScenarioStep): Promise<void> {
    const reasoning = s.do === "reason";
    const model = s.model as string | undefined;
    const round = s.round as number | undefined;
    const channel = (s.channel as string | undefined) ?? (model ? "exchange" : "final");
    const extra: Obj = { is_reasoning: reasoning, channel };
    if (model) extra.model = model;
    if (round !== undefined) extra.round = round;
    if (s.model_label) extra.model_label = s.model_label;
    await this.stream(
      agent,
      s.text as string,
      extra,
      (piece) => {
        const preview = this.host.live(this.projectId).previews[agent];
        if (preview) {
          if (reasoning) preview.reasoning += piece;
          else preview.content += piece;
        }
        if (agent !== "main" || !this.builder) return;
        if (model && (channel === "exchange" || reasoning)) {
          this.builder.thinkingText(model, round ?? 0, reasoning ? "reasoning" : "said", piece);
        } else if (!reasoning) {
          this.builder.text(piece);
        }
      },
      s.tokens_per_second as number | undefined,
    );
  }

  private async tool(agent: string, s: Obj): Promise<void> {
    const tool = s.tool as string;
    const callId = this.host.nextId("call");
    const filePath = s.file_path as string | undefined;
    const verbs = TOOL_VERBS[tool];
    const command = s.command as string | undefined;
    let label = s.label as string | undefined;
    let doneLabel = s.done_label as string | undefined;
    if (tool === "run_command" && command) {
      label ??= `Running ${command}`;
      doneLabel ??= `Ran ${command}`;
    } else if (verbs && filePath) {
      label ??= `${verbs[0]} ${filePath}`;
      doneLabel ??= `${verbs[1]} ${filePath}`;
    }
    label ??= tool;
    doneLabel ??= label;
    const model = s.model as string | undefined;
    const channel = s.channel as string | undefined;
    const round = s.round as number | undefined;
    const exchange = agent === "main" && model !== undefined && channel === "exchange";
    const modelFields: Obj = {};
    if (model) modelFields.model = model;
    if (channel) modelFields.channel = channel;
    if (round !== undefined) modelFields.round = round;
    if (s.model_label) modelFields.model_label = s.model_label;

    const content = s.content as string | undefined;
    const isWrite = tool === "create_file" || tool === "edit_file";
    const liveText = tool === "create_file" ? content : (s.new as string | undefined);
    if (isWrite && s.stream !== false && liveText !== undefined) {
      // File tools stream their content before the call itself is announced.
      const base = { call_id: callId, tool_name: tool, file_path: filePath, live: true };
      this.emit("tool_call_content_delta", agent, { ...base, started: true, ...modelFields });
      for (const line of lines(liveText)) {
        this.emit("tool_call_content_delta", agent, { ...base, delta: `${line}\n` });
        await this.pause(1);
      }
    }

    const start: Obj = { call_id: callId, tool_name: tool, label, ...modelFields };
    if (filePath) start.file_path = filePath;
    if (s.sub_items) start.sub_items = s.sub_items;
    if (tool === "run_command" && command) {
      start.command_info = { command, timeout_s: s.timeout_s ?? 120 };
    }
    this.emit("tool_call_start", agent, start);
    // The label follows the call as it goes on (a command that changes, a file renamed).
    for (const update of (s.updates as unknown[] | undefined) ?? []) {
      if (typeof update !== "string") continue;
      await this.pause(2);
      this.emit("tool_call_update", agent, { call_id: callId, label: update, ...modelFields });
    }
    const preview = this.host.live(this.projectId).previews[agent];
    if (preview) {
      // A planner's file write restarts its preview, as the UI does.
      if (tool === "create_file") Object.assign(preview, { content: "", reasoning: "" });
      else preview.tool_activity = label;
    }
    if (agent === "main" && this.builder) {
      if (exchange) this.builder.thinkingTool(model, round ?? 0, callId, label, tool);
      else {
        this.builder.block({
          type: "shimmer_status",
          toolCallId: callId,
          toolName: tool,
          text: label,
          active: true,
          ...(s.sub_items ? { subItems: s.sub_items } : {}),
        });
      }
    }

    let output = (s.output as string | undefined) ?? "";
    if (tool === "run_command") {
      const pieces = (s.output_lines as string[] | undefined) ?? lines(output).map((l) => `${l}\n`);
      for (const chunk of pieces) {
        await this.pause(3);
        this.emit("command_output", agent, { call_id: callId, chunk });
      }
      output = pieces.join("");
    }
    await this.pause(4);

    const isError = s.is_error === true;
    if (!isError) recordToolWrite(this.host.store.workspaceDir(this.projectId), tool, filePath, s);
    const meta = toolMeta(tool, s, output);
    const result: Obj = {
      call_id: callId,
      tool_name: tool,
      label: doneLabel,
      is_error: isError,
      output,
      output_is_error: isError,
      ...modelFields,
    };
    if (filePath) result.file_path = filePath;
    if (meta) result.tool_meta = meta;
    if (s.sub_items) result.sub_items = s.sub_items;
    this.emit("tool_call_result", agent, result);
    const previewAfter = this.host.live(this.projectId).previews[agent];
    if (previewAfter) previewAfter.tool_activity = "";
    if (tool === "run_command" && s.backgrounded === true && typeof s.exit_code === "number") {
      await this.pause(10);
      this.emit("command_background_ended", agent, {
        call_id: callId,
        exit_code: s.exit_code,
        killed: false,
      });
    }
    if (agent === "main" && this.builder) {
      if (exchange) this.builder.settleThinkingTool(callId, doneLabel, isError);
      else {
        this.builder.settleToolCard(callId, {
          text: doneLabel,
          active: false,
          isError,
          output,
          outputIsError: isError,
          ...(meta ? { toolMeta: meta } : {}),
        });
      }
    }
  }

  private async questions(agent: string, s: ScenarioStep): Promise<void> {
    const questions = (s.questions as unknown[]).map((q, i) =>
      isObj(q) && q.id === undefined ? { id: `q${i + 1}`, ...q } : q,
    );
    const blocking = s.blocking !== false;
    const callId = this.host.nextId("call");
    const batchId = `batch-${randomUUID()}`;
    this.emit("tool_call_start", agent, {
      call_id: callId,
      tool_name: "ask_questions",
      label: "Asking questions",
    });
    // The arguments stream in pieces, so the UI can show questions as they are written.
    const args = JSON.stringify({ questions, blocking }, null, 1);
    // A batch the model takes back stops half-written and is discarded.
    const written = s.discard === true ? Math.floor(args.length / 2) : args.length;
    for (let i = 0; i < written; i += 48) {
      this.emit("tool_call_content_delta", agent, {
        call_id: callId,
        tool_name: "ask_questions",
        live: true,
        delta: args.slice(i, Math.min(written, i + 48)),
      });
      await this.pause(1);
    }
    if (s.discard === true) {
      this.emit("tool_call_discard", agent, { call_id: callId, tool_name: "ask_questions" });
      return;
    }
    this.lastBatch = { agent, batchId };
    this.emit("questions_open", agent, {
      target: agent === "dev" ? "dev" : "main",
      batch_id: batchId,
      questions,
      blocking,
    });
    const n = questions.length;
    this.emit("tool_call_result", agent, {
      call_id: callId,
      tool_name: "ask_questions",
      label: `Asked ${n} question${n === 1 ? "" : "s"}`,
      is_error: false,
    });
    if (agent === "main") {
      this.attachBlock({
        type: "agent_questions",
        batchId,
        callId,
        blocking: true,
        questions,
        status: "pending",
      });
    }
    if (s.wait === true) await this.host.awaitAnswers(batchId, this.signal);
  }

  private async gate(s: ScenarioStep): Promise<void> {
    const requestId = `req-${randomUUID()}`;
    const display = (s.display_data as Obj | undefined) ?? {};
    const requestType = s.request_type as string;
    this.host.store.updateState(this.projectId, (st) => {
      st.pending_requests.push({
        id: requestId,
        type: requestType,
        data: JSON.stringify(display),
        created_at: new Date().toISOString(),
      });
    });
    this.attachBlock({
      type: "request_gate",
      requestId,
      requestType,
      displayData: display,
      status: "pending",
    });
    this.emit("request_gate", "main", {
      request_id: requestId,
      request_type: requestType,
      display_data: display,
    });
    const accepted = await this.host.awaitGate(this.projectId, requestId, this.signal);
    const branch = (accepted ? s.accept : s.deny) as ScenarioStep[] | undefined;
    if (branch) await this.steps(branch);
  }

  private planStep(s: ScenarioStep): void {
    let merged: PlanStep | undefined;
    this.host.store.updateState(this.projectId, (st) => {
      const i = st.steps.findIndex(
        (p) => p.milestone === s.milestone && p.step_number === s.step_number,
      );
      const old = st.steps[i];
      merged = {
        milestone: s.milestone as number,
        step_number: s.step_number as number,
        title: (s.title as string | undefined) ?? old?.title ?? "",
        brief: (s.brief as string | undefined) ?? old?.brief ?? null,
        status: (s.status as string | undefined) ?? old?.status ?? "pending",
        progress: (s.progress as number | undefined) ?? old?.progress ?? 0,
      };
      if (old) st.steps[i] = merged;
      else st.steps.push(merged);
    });
    this.emit("step_update", undefined, { ...merged });
  }

  private testingStep(s: ScenarioStep): void {
    let merged: TestingStep | undefined;
    this.host.store.updateState(this.projectId, (st) => {
      const i = st.testing_steps.findIndex(
        (t) =>
          t.milestone === s.milestone &&
          t.step_number === s.step_number &&
          t.test_number === s.test_number,
      );
      const old = st.testing_steps[i];
      merged = {
        milestone: s.milestone as number,
        step_number: s.step_number as number,
        test_number: s.test_number as number,
        title: (s.title as string | undefined) ?? old?.title ?? "",
        brief: (s.brief as string | undefined) ?? old?.brief ?? null,
        status: (s.status as string | undefined) ?? old?.status ?? "pending",
        progress: (s.progress as number | undefined) ?? old?.progress ?? 0,
        checklist: (s.checklist as TestingStep["checklist"] | undefined) ?? old?.checklist ?? [],
      };
      if (old) st.testing_steps[i] = merged;
      else st.testing_steps.push(merged);
    });
    this.emit("testing_step_update", undefined, { ...merged });
  }

  private devStatus(s: ScenarioStep): void {
    const status = s.status as string;
    const dev = this.host.live(this.projectId).dev;
    const data: Obj = { status };
    if (status === "dev_starting") {
      dev.running = true;
      dev.span_started_at = Date.now();
      data.span_started_at = dev.span_started_at;
      data.ta_session = null;
      this.host.store.updateState(this.projectId, (st) => {
        st.developed = true;
      });
    }
    if (typeof s.step_number === "number") {
      dev.step_number = s.step_number;
      dev.step_title = (s.step_title as string | undefined) ?? null;
      data.step_number = s.step_number;
      data.step_title = dev.step_title;
    }
    if (["dev_complete", "dev_cancelled", "dev_error"].includes(status)) dev.running = false;
    dev.status = status;
    this.emit("dev_status", "dev", data);
  }

  private rewindPoint(s: ScenarioStep): void {
    const point = makeRewindPoint(this.host.store, this.projectId, s);
    this.host.store.updateState(this.projectId, (st) => {
      st.rewind_points.push(point);
      st.current_point_id = point.id;
    });
    this.emit("rewind_point_landed", undefined, { point: shownPoint(point) });
  }
}

function toolMeta(tool: string, s: Obj, output: string): Obj | undefined {
  const filePath = s.file_path as string | undefined;
  if (tool === "create_file" && filePath && typeof s.content === "string") {
    const all = lines(s.content);
    return { kind: "write", filePath, lineCount: all.length, preview: all.slice(0, 5) };
  }
  if (tool === "edit_file" && filePath && (s.old !== undefined || s.new !== undefined)) {
    const removed = s.old === undefined ? [] : lines(s.old as string);
    const added = s.new === undefined ? [] : lines(s.new as string);
    const hunkLines = [
      ...removed.map((text) => ({ type: "-", text })),
      ...added.map((text) => ({ type: "+", text })),
    ];
    return {
      kind: "edit",
      filePath,
      hunks: [{ old_start: 1, new_start: 1, lines: hunkLines }],
      added: added.length,
      removed: removed.length,
    };
  }
  if (tool === "run_command") {
    return { kind: "bash", stdout: output, backgrounded: s.backgrounded === true };
  }
  return undefined;
}
