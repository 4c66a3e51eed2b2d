import type { Log } from "../../shared/log";
import { isObj, type Obj } from "../../shared/validate";
import { AccountVerifier } from "./accounts";
import type { HostileVariants } from "./hostile";
import { DesignerDesk } from "./designer/desk";
import type { Connection } from "./connection";
import { inboundHandlers } from "./inbound";
import { pushTimeline } from "./inbound/versions";
import { replaying, Turn, TurnAborted, type LiveState, type TurnHost } from "./runner";
import type { Scenario } from "./scenario";
import { PAGE_SIZE, projectState } from "./snapshot";
import { InputError } from "./input";
import { devLive } from "./steps/dev";
import { activeCompactions, flowWaiters } from "./steps/flows";
import { Store } from "./store";
import type { WireMessage } from "./types";

export interface EngineOptions {
  dataDir: string;
  log: Log;
  /** Delay between streamed pieces in ms; 0 streams as fast as possible. */
  paceMs: number;
  scenarios: Scenario[];
  defaultScenario: string;
  /** Platform base URL; when set, the account behind a token is checked before a turn. */
  platformUrl?: string;
  /** A fixed project-deletion code for demos; otherwise each code is random. */
  deleteCode?: string;
}

export interface DeleteFlow {
  step: "final_confirm" | "verify_code";
  code: string | null;
  attempts: number;
  expiresAt: number;
}

/** The stand-in Engine's state and behaviour, shared by the socket, HTTP and control paths. */
export class Engine implements TurnHost {
  readonly store: Store;
  readonly log: Log;
  readonly verifier: AccountVerifier;
  readonly connections = new Map<number, Connection>();
  readonly scenarios = new Map<string, Scenario>();
  readonly deleteFlows = new Map<string, DeleteFlow>();
  readonly deleteCode: string | undefined;
  readonly designer: DesignerDesk = new DesignerDesk(this);
  currentProjectId: string | null = null;
  defaultScenario: string;
  /** Scenarios queued by tests; each user message takes the first one. */
  readonly queuedScenarios: Scenario[] = [];
  private pace: number;
  private counter = 0;
  private readonly lives = new Map<string, LiveState>();
  private readonly turns = new Map<string, Turn>();
  private readonly gateWaiters = new Map<string, (accepted: boolean) => void>();
  private readonly answerWaiters = new Map<string, (value: void) => void>();
  /** How many of the newest messages a project snapshot carries (tests raise it). */
  snapshotMessages = PAGE_SIZE;
  /** Set by tests: deleting a project that was never developed needs no second confirmation. */
  deleteAtOnce = false;
  /** Set by the control API: every message then goes out after broken copies of itself. */
  hostile: HostileVariants | null = null;
  /** E-mail of the last account the platform confirmed; masks the deletion code's address. */
  lastAccountEmail: string | null = null;

  constructor(opts: EngineOptions) {
    this.log = opts.log;
    this.store = new Store(opts.dataDir, opts.log);
    this.verifier = new AccountVerifier(opts.platformUrl, opts.log);
    this.pace = opts.paceMs;
    this.deleteCode = opts.deleteCode;
    for (const s of opts.scenarios) this.scenarios.set(s.name, s);
    if (!this.scenarios.has(opts.defaultScenario)) {
      throw new Error(`Unknown scenario: ${opts.defaultScenario}`);
    }
    this.defaultScenario = opts.defaultScenario;
  }

  paceMs(): number {
    return this.pace;
  }

  setPace(ms: number): void {
    this.pace = ms;
  }

  nextId(prefix: string): string {
    this.counter += 1;
    return `${prefix}-${this.counter}`;
  }

  live(projectId: string): LiveState {
    let live = this.lives.get(projectId);
    if (!live) {
      live = {
        mainRunId: null,
        replay: [],
        dev: {
          running: false,
          status: null,
          step_number: null,
          step_title: null,
          span_started_at: null,
        },
        previews: {},
      };
      this.lives.set(projectId, live);
    }
    return live;
  }

  startDesigner(projectId: string, request: string): boolean {
    if (this.designer.busy(projectId)) return false;
    this.designer.start(projectId, request);
    return true;
  }

  busy(projectId: string): boolean {
    return this.turns.has(projectId);
  }

  /** Sends to every window. */
  broadcast(message: WireMessage): void {
    for (const conn of this.connections.values()) conn.send(message);
  }

  emitToViewers(projectId: string, message: WireMessage): void {
    if (projectId !== this.currentProjectId) return;
    for (const conn of this.connections.values()) if (conn.viewerIds.size > 0) conn.send(message);
  }

  /** Events of a project reach the windows only while it is the current project. */
  emit(projectId: string, message: WireMessage): void {
    const live = this.live(projectId);
    if (replaying(live)) live.replay.push(message);
    if (projectId === this.currentProjectId) this.broadcast(message);
  }

  sendError(conn: Connection, message: string, agent = "server"): void {
    conn.send({ type: "error", agent, data: { agent, message } });
  }

  /**
   * The real Engine acts for whoever a connection's first message names; a window that speaks
   * before it has said who it is (`auth` or `deauth`) is broken, and a stand-in that let it
   * pass would hide that. Such a connection is closed; true when this one was.
   */
  private refusedBeforeAuth(conn: Connection, type: string | null): boolean {
    if (conn.introduced) return false;
    if (type === "auth" || type === "deauth") {
      conn.introduced = true;
      return false;
    }
    const what = type !== null && /^[\w.:-]{1,64}$/.test(type) ? type : "a message";
    this.log(`ws#${conn.id} refused: ${what} before auth or deauth`);
    conn.close(1008, "auth or deauth first");
    return true;
  }

  /** Handles one text frame from a window. */
  async receive(conn: Connection, text: string): Promise<void> {
    let message: unknown;
    try {
      message = JSON.parse(text);
    } catch {
      conn.record({ unparsable: text });
      if (this.refusedBeforeAuth(conn, null)) return;
      this.sendError(conn, "Message is not valid JSON");
      return;
    }
    conn.record(message);
    const named = isObj(message) && typeof message.type === "string" ? message.type : null;
    if (this.refusedBeforeAuth(conn, named)) return;
    if (!isObj(message) || named === null) {
      this.sendError(conn, "Message needs a string type");
      return;
    }
    const type = named;
    const data = message.data === undefined ? {} : message.data;
    if (!isObj(data)) {
      this.sendError(conn, `${type}: data must be an object`);
      return;
    }
    const handler = inboundHandlers[type];
    if (!handler) {
      this.log(`ws#${conn.id} ${type} (no stand-in behaviour)`);
      return;
    }
    this.log(`ws#${conn.id} ${type}`);
    try {
      await handler(this, conn, data, message as WireMessage);
    } catch (err) {
      if (err instanceof InputError) this.sendError(conn, `${type}: ${err.message}`);
      else {
        this.log(`ws#${conn.id} ${type} failed: ${(err as Error).stack ?? err}`);
        this.sendError(conn, `${type} failed`);
      }
    }
  }

  sendProjectState(conn: Connection, projectId: string): void {
    conn.send({
      type: "project_state",
      data: {
        ...projectState(this.store, projectId, this.live(projectId), this.snapshotMessages),
        ...this.designer.snapshot(projectId, this.snapshotMessages),
      },
    });
  }

  /**
   * The scenario a user message plays: one queued by a test, else the one the message names as
   * "/play <name>" (so a development run can show every flow from the chat), else the default.
   */
  takeScenario(content = ""): Scenario {
    const queued = this.queuedScenarios.shift();
    if (queued) return queued;
    const named = /^\/play\s+(\S+)/.exec(content.trim())?.[1];
    const chosen = named === undefined ? undefined : this.scenarios.get(named);
    if (chosen) return chosen;
    const scenario = this.scenarios.get(this.defaultScenario);
    if (!scenario) throw new Error(`Unknown scenario: ${this.defaultScenario}`);
    return scenario;
  }

  startTurn(projectId: string, scenario: Scenario, vars: Record<string, string>): Turn {
    const turn = new Turn(this, projectId, scenario, vars);
    this.turns.set(projectId, turn);
    this.log(`turn started on ${projectId} with scenario ${scenario.name}`);
    pushTimeline(this, projectId);
    void turn.run().finally(() => {
      if (this.turns.get(projectId) === turn) this.turns.delete(projectId);
      this.log(`turn ended on ${projectId}`);
      pushTimeline(this, projectId);
    });
    return turn;
  }

  /** Stops the turn of a project when the named agent is running in it. */
  cancel(projectId: string, agent: string): boolean {
    const turn = this.turns.get(projectId);
    if (!turn || !turn.activeAgents().includes(agent)) return false;
    turn.abort();
    return true;
  }

  /** Ends the named agent's run in the project's turn, letting the turn go on. */
  stopAgent(projectId: string, agent: string): boolean {
    return this.turns.get(projectId)?.stopAgent(agent) ?? false;
  }

  awaitGate(projectId: string, requestId: string, signal: AbortSignal): Promise<boolean> {
    return this.waitFor(this.gateWaiters, requestId, signal);
  }

  awaitAnswers(batchId: string, signal: AbortSignal): Promise<void> {
    return this.waitFor(this.answerWaiters, batchId, signal);
  }

  private waitFor<T>(
    table: Map<string, (value: T) => void>,
    key: string,
    signal: AbortSignal,
  ): Promise<T> {
    return new Promise<T>((resolve, reject) => {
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

  /** Answers a pending request gate; returns false when the project has no such gate. */
  resolveGate(projectId: string, requestId: string, accepted: boolean): boolean {
    const state = this.store.state(projectId);
    if (!state.pending_requests.some((r) => r.id === requestId)) return false;
    this.store.updateState(projectId, (st) => {
      st.pending_requests = st.pending_requests.filter((r) => r.id !== requestId);
    });
    this.updateBlocks(projectId, (b) => b.type === "request_gate" && b.requestId === requestId, {
      status: accepted ? "accepted" : "denied",
    });
    this.emit(projectId, {
      type: "request_resolved",
      agent: "main",
      data: { request_id: requestId, accepted },
    });
    const waiter = this.gateWaiters.get(requestId);
    if (waiter) waiter(accepted);
    else this.log(`gate ${requestId} answered with no turn waiting (restarted?)`);
    return true;
  }

  answerQuestions(projectId: string, batchId: string, answers: Obj): void {
    this.updateBlocks(projectId, (b) => b.type === "agent_questions" && b.batchId === batchId, {
      status: "answered",
      answers,
    });
    this.emit(projectId, {
      type: "questions_answered",
      agent: "main",
      data: { batch_id: batchId, answers },
    });
    this.answerWaiters.get(batchId)?.();
  }

  /** Changes fields of matching blocks in the stored messages of a project. */
  private updateBlocks(projectId: string, match: (block: Obj) => boolean, fields: Obj): void {
    this.store.changeMessages(projectId, (list) => {
      let changed = false;
      for (const m of list) {
        if (!m.content.startsWith("[")) continue;
        let blocks: unknown;
        try {
          blocks = JSON.parse(m.content);
        } catch {
          continue;
        }
        if (!Array.isArray(blocks)) continue;
        let hit = false;
        for (const b of blocks) {
          if (isObj(b) && match(b)) {
            Object.assign(b, fields);
            hit = true;
          }
        }
        if (hit) {
          m.content = JSON.stringify(blocks);
          changed = true;
        }
      }
      return changed;
    });
  }

  /** Stops all turns (used on shutdown and by the control reset). */
  stopAllTurns(): void {
    for (const turn of this.turns.values()) turn.abort();
    this.turns.clear();
    this.designer.forget();
    for (const live of this.lives.values()) live.testSession?.end("reset");
    this.lives.clear();
    devLive.reset();
    flowWaiters.reset();
    activeCompactions.clear();
  }
}
