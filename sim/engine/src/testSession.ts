import type { Obj } from "../../shared/validate";
import { encodeBlockJpeg, type Rgb } from "./jpeg";
import type { TurnHost } from "./runner";

/** How a `test_session` scenario step plays. */
export interface TestSessionOptions {
  agents: number;
  fps: number;
  durationMs: number;
  width: number;
  height: number;
  milestone: number;
  steps: number[];
  pauseAfterMs: number | null;
  pauseReason: string;
  endReason: string;
  /** The round at which the acting agent's browser action fails once and is retried. */
  failAtRound: number | null;
}

interface Agent {
  id: string;
  name: string;
  status: "idle" | "running" | "failed" | "ended";
  turn: number;
}

interface ChatLine {
  from: string;
  text: string;
  round: number;
  for_dev: boolean;
}

export type QualityPreset = "low" | "standard" | "high";

const QUALITY_SCALE: Record<QualityPreset, number> = { low: 0.5, standard: 0.75, high: 1 };

/** The picture quality each Engine streams at, as the last viewer chose it. */
const qualities = new WeakMap<object, QualityPreset>();

export function setQuality(host: object, preset: QualityPreset): void {
  qualities.set(host, preset);
}

const BEAT_MS = 800;

const CAPTIONS = [
  "Opening the list page",
  "Adding an item called “Buy milk”",
  "Checking the empty state",
  "Opening the item to edit it",
  "Going back to the list",
  "Reloading to see that the item was saved",
];

const LINES = [
  "The list loads and shows the empty state.",
  "Adding an item works; it appears at the top.",
  "Editing in place keeps the cursor where I left it.",
  "After a reload the item is still there.",
  "I agree, the main flow works end to end.",
];

const REASONING = [
  "**Checking the add flow**\nThe button sits in the header; ",
  "typing a name and pressing Enter should add it.\n",
];

/** A light web page of boxes, with the card under the pointer highlighted. */
function pagePainter(
  bw: number,
  bh: number,
  agent: number,
  t: number,
  pointer: { x: number; y: number },
): (bx: number, by: number) => Rgb {
  const accents: Rgb[] = [
    [79, 126, 247],
    [59, 191, 160],
    [169, 116, 224],
    [224, 116, 155],
  ];
  const accent = accents[agent % accents.length] as Rgb;
  const header = Math.max(2, Math.round(bh * 0.09));
  const sidebar = Math.round(bw * 0.2);
  const cardHeight = Math.max(3, Math.round(bh * 0.14));
  const px = (pointer.x / 100) * bw;
  const py = (pointer.y / 100) * bh;
  const progress = ((t / 4000) % 1) * (bw - sidebar - 4);
  return (bx, by) => {
    if (by < header) return bx < 3 + (agent % 3) ? [255, 255, 255] : accent;
    if (bx < sidebar)
      return by % 4 === 1 && bx > 1 && bx < sidebar - 2 ? [214, 219, 228] : [241, 243, 247];
    const x = bx - sidebar;
    const y = by - header;
    if (y === 1 && x >= 2 && x < 2 + progress) return accent;
    const row = Math.floor((y - 3) / (cardHeight + 1));
    const inCard =
      y >= 3 && (y - 3) % (cardHeight + 1) < cardHeight && x >= 2 && x < bw - sidebar - 2;
    if (!inCard) return [255, 255, 255];
    const top = header + 3 + row * (cardHeight + 1);
    const hovered = py >= top && py < top + cardHeight && px >= sidebar + 2;
    if ((y - 3) % (cardHeight + 1) === 1 && x >= 4 && x < 4 + ((row * 7) % 11) + 6) {
      return [60, 64, 72];
    }
    return hovered ? [232, 239, 254] : [248, 249, 251];
  };
}

const multipleOf8 = (n: number) => Math.max(8, Math.round(n / 8) * 8);

// Encoding every frame afresh costs about 8 ms at 1280×800, half a core at 4 agents × 15 fps
// on a small machine, so each agent cycles through a few pictures encoded once per size.
const FRAME_PHASES = 8;
const PHASE_MS = 500;

// Each frame still carries its own bytes (a numbered comment right after the start marker), so
// the viewer decodes every frame rather than finding it in a cache. Start marker and comment
// make 18 bytes, a whole number of base64 groups, so the rest's base64 is encoded once.
const COMMENT_DIGITS = 12;

function numberedPrefix(sequence: number): string {
  const digits = String(sequence % 10 ** COMMENT_DIGITS).padStart(COMMENT_DIGITS, "0");
  const length = 2 + COMMENT_DIGITS;
  return Buffer.concat([
    Buffer.from([0xff, 0xd8, 0xff, 0xfe, length >> 8, length & 0xff]),
    Buffer.from(digits, "ascii"),
  ]).toString("base64");
}

/** The base64 of a frame with a numbered comment, from the base64 of its bytes after SOI. */
export function numberedFrame(afterStart: string, sequence: number): string {
  return numberedPrefix(sequence) + afterStart;
}

/** Where the pointer of a cycled picture sits, so that its highlighted card moves too. */
const phasePointer = (agent: number, phase: number) => ({
  x: 50,
  y: 15 + (((phase + agent * 3) % FRAME_PHASES) * 70) / FRAME_PHASES,
});

/**
 * A live test session: testing agents that take turns, talk, move a pointer and stream their
 * browser as JPEG frames, until they agree, are stopped, or the turn is cancelled.
 */
export class TestSession {
  active = true;
  paused = false;
  pausedReason: string | null = null;
  round = 0;
  readonly agents: Agent[];
  readonly chat: ChatLine[] = [];
  private readonly pointers: { x: number; y: number }[];
  private runningMs = 0;
  private lastTick = Date.now();
  private beats: NodeJS.Timeout | null = null;
  private frames: NodeJS.Timeout | null = null;
  private frameTick = 0;
  /** The base64 after the start marker of each cycled picture, by size, agent and phase. */
  private readonly pictures = new Map<string, string>();
  /** Frames streamed to viewers so far, for benchmarks that compare shown with sent. */
  framesSent = 0;
  private finish: (reason: string) => void = () => undefined;
  readonly done: Promise<string>;

  constructor(
    private readonly host: TurnHost,
    private readonly projectId: string,
    private readonly options: TestSessionOptions,
  ) {
    this.agents = Array.from({ length: Math.max(0, options.agents) }, (_, i) => ({
      id: `ta-${i + 1}`,
      name: `TA-${i + 1}`,
      status: "idle",
      turn: 0,
    }));
    this.pointers = this.agents.map((_, i) => ({ x: 20 + i * 15, y: 30 }));
    this.done = new Promise((resolve) => {
      this.finish = resolve;
    });
  }

  private emit(type: string, data: Obj): void {
    this.host.emit(this.projectId, { type, data });
  }

  /** Pictures and live captions go only to windows watching the session. */
  private toViewers(type: string, data: Obj): void {
    this.host.emitToViewers(this.projectId, { type, data });
  }

  start(): void {
    this.emit("ta_session_started", {
      agents: this.agents.map(({ id, name }) => ({ id, name })),
      intensity: "standard",
      milestone: this.options.milestone,
      steps: this.options.steps,
    });
    this.run();
  }

  private run(): void {
    this.lastTick = Date.now();
    this.beats = setInterval(() => this.beat(), BEAT_MS);
    this.frames = setInterval(() => this.sendFrames(), Math.round(1000 / this.options.fps));
    this.beat();
  }

  private halt(): void {
    if (this.beats) clearInterval(this.beats);
    if (this.frames) clearInterval(this.frames);
    this.beats = null;
    this.frames = null;
  }

  private acting(): Agent | undefined {
    return this.agents[this.round % Math.max(1, this.agents.length)];
  }

  private beat(): void {
    const now = Date.now();
    this.runningMs += now - this.lastTick;
    this.lastTick = now;
    const { pauseAfterMs, durationMs } = this.options;
    if (pauseAfterMs !== null && this.runningMs >= pauseAfterMs && this.round > 0) {
      this.options.pauseAfterMs = null;
      this.pause(this.options.pauseReason);
      return;
    }
    if (this.runningMs >= durationMs) {
      this.end(this.options.endReason);
      return;
    }
    const previous = this.acting();
    this.round += 1;
    const agent = this.acting();
    if (!agent) {
      this.developerBeat();
      return;
    }
    if (previous && previous !== agent) {
      previous.status = "idle";
      this.emit("ta_update", {
        id: previous.id,
        name: previous.name,
        status: "idle",
        turn: previous.turn,
      });
    }
    agent.status = "running";
    agent.turn += 1;
    const caption = CAPTIONS[this.round % CAPTIONS.length] as string;
    this.emit("ta_update", {
      id: agent.id,
      name: agent.name,
      status: "running",
      turn: agent.turn,
      last_action: caption,
      last_failed: false,
    });
    if (this.round === this.options.failAtRound) {
      this.failOnce(agent, caption);
      return;
    }
    const index = this.agents.indexOf(agent);
    const pointer = this.pointers[index] as { x: number; y: number };
    pointer.x = 25 + ((this.round * 37 + index * 19) % 60);
    pointer.y = 15 + ((this.round * 23 + index * 31) % 70);
    this.toViewers("ta_cursor", {
      ta_id: agent.id,
      x: pointer.x,
      y: pointer.y,
      kind: this.round % 2 === 0 ? "click" : "move",
    });
    // The agent reports on its last action, then says what it does next.
    const line: ChatLine = {
      from: agent.name,
      text: LINES[this.round % LINES.length] as string,
      round: this.round,
      for_dev: false,
    };
    this.chat.push(line);
    this.emit("ta_message", { ...line });
    this.toViewers("ta_caption", { ta_id: agent.id, text: caption });
    for (const piece of REASONING) this.toViewers("ta_stream", { ta_id: agent.id, text: piece });
  }

  /** Without testing agents the developer tests the app itself, on a tile of its own. */
  private developerBeat(): void {
    const caption = CAPTIONS[this.round % CAPTIONS.length] as string;
    this.toViewers("ta_cursor", {
      ta_id: "dev",
      x: 25 + ((this.round * 37) % 60),
      y: 15 + ((this.round * 23) % 70),
      kind: this.round % 2 === 0 ? "click" : "move",
    });
    const line: ChatLine = {
      from: "Developer",
      text: LINES[this.round % LINES.length] as string,
      round: this.round,
      for_dev: false,
    };
    this.chat.push(line);
    this.emit("ta_message", { ...line });
    this.toViewers("ta_caption", { ta_id: "dev", text: caption });
  }

  /** The agent's action fails; the Engine retries its call, and its next turn goes on. */
  private failOnce(agent: Agent, caption: string): void {
    agent.status = "failed";
    this.emit("ta_update", {
      id: agent.id,
      name: agent.name,
      status: "failed",
      turn: agent.turn,
      fail_reason: "The browser did not answer the click in time",
      last_action: caption,
      last_failed: true,
    });
    this.host.emit(this.projectId, {
      type: "agent_retry",
      agent: "testing",
      data: {
        agent: "testing",
        attempt: 1,
        maxRetries: 3,
        delayMs: BEAT_MS,
        error: "The browser did not answer the click in time",
        run_id: `ta:${this.projectId}:${agent.id}:${agent.turn}`,
      },
    });
  }

  private picture(width: number, height: number, agent: number, phase: number): string {
    const key = `${width}x${height}:${agent}:${phase}`;
    let picture = this.pictures.get(key);
    if (picture === undefined) {
      const paint = pagePainter(
        width / 8,
        height / 8,
        agent,
        phase * PHASE_MS,
        phasePointer(agent, phase),
      );
      picture = encodeBlockJpeg(width, height, paint).subarray(2).toString("base64");
      this.pictures.set(key, picture);
    }
    return picture;
  }

  private sendFrames(): void {
    const scale = QUALITY_SCALE[qualities.get(this.host) ?? "standard"];
    const width = multipleOf8(this.options.width * scale);
    const height = multipleOf8(this.options.height * scale);
    const phase = this.frameTick % FRAME_PHASES;
    this.frameTick += 1;
    // The developer's own tile when no testing agent runs.
    const tiles = this.agents.length > 0 ? this.agents.map((a) => a.id) : ["dev"];
    tiles.forEach((id, i) => {
      const picture = this.picture(width, height, i, phase);
      this.framesSent += 1;
      this.toViewers("ta_frame", {
        ta_id: id,
        jpeg_b64: numberedFrame(picture, this.framesSent),
        w: width,
        h: height,
      });
    });
  }

  pause(reason: string): void {
    if (!this.active || this.paused) return;
    this.halt();
    this.paused = true;
    this.pausedReason = reason;
    this.emit("ta_session_paused", { reason, ta_id: this.acting()?.id ?? null });
  }

  resume(): boolean {
    if (!this.active || !this.paused) return false;
    this.paused = false;
    this.pausedReason = null;
    this.run();
    return true;
  }

  end(reason: string): void {
    if (!this.active) return;
    this.halt();
    this.active = false;
    this.paused = false;
    for (const agent of this.agents) if (agent.status === "running") agent.status = "ended";
    this.emit("ta_session_ended", { reason });
    this.finish(reason);
  }

  /** Everything a viewer that joins now needs. */
  viewState(): Obj {
    const steps = this.options.steps;
    return {
      active: this.active,
      paused: this.paused,
      paused_reason: this.pausedReason,
      intensity: "standard",
      milestone: this.options.milestone,
      step_numbers: steps,
      step_title: steps.length === 1 ? `Step ${steps[0]}` : "",
      round: this.round,
      agents: this.agents.map((a) => ({ ...a })),
      chat: this.chat.map((line) => ({ ...line })),
    };
  }

  /** What a project snapshot says about the session. */
  summary(): Obj {
    return {
      active: this.active,
      paused: this.paused,
      intensity: "standard",
      agents: this.agents.length,
    };
  }
}

export function sessionOptions(step: Obj): TestSessionOptions {
  const number = (key: string, fallback: number) =>
    typeof step[key] === "number" ? (step[key] as number) : fallback;
  return {
    agents: number("agents", 2),
    fps: Math.min(30, Math.max(1, number("fps", 12))),
    durationMs: number("duration_ms", 8000),
    width: multipleOf8(number("width", 640)),
    height: multipleOf8(number("height", 400)),
    milestone: number("milestone", 1),
    steps: Array.isArray(step.steps) ? (step.steps as number[]) : [1],
    pauseAfterMs: typeof step.pause_after_ms === "number" ? step.pause_after_ms : null,
    pauseReason:
      typeof step.pause_reason === "string"
        ? step.pause_reason
        : "TA-2's browser stopped responding",
    endReason: typeof step.end_reason === "string" ? step.end_reason : "consensus reached",
    failAtRound: typeof step.fail_at_round === "number" ? step.fail_at_round : null,
  };
}

/** Plays a session for a turn: it holds the turn until the session ends or the turn stops. */
export async function runTestSession(
  host: TurnHost,
  projectId: string,
  step: Obj,
  signal: AbortSignal,
): Promise<void> {
  const live = host.live(projectId);
  live.testSession?.end("replaced");
  const session = new TestSession(host, projectId, sessionOptions(step));
  live.testSession = session;
  const onAbort = () => session.end("error: the run was cancelled");
  signal.addEventListener("abort", onAbort, { once: true });
  session.start();
  try {
    await session.done;
  } finally {
    signal.removeEventListener("abort", onAbort);
  }
}

/** The `test_session` scenario step's fields. */
export const TEST_SESSION_STEP_FIELDS = {
  test_session: {
    agents: "number?",
    fps: "number?",
    duration_ms: "number?",
    width: "number?",
    height: "number?",
    milestone: "number?",
    steps: "array?",
    pause_after_ms: "number?",
    pause_reason: "string?",
    end_reason: "string?",
    fail_at_round: "number?",
  },
} as const;
