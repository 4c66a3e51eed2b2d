// Steps of the flows an Engine runs beside the chat: background research tasks, sub-agents
// that report their own work, context compaction, image generation, the agent reading the
// user's terminals, knowledge-base answers, model fallbacks, usage and updates. Each sends
// what the real Engine sends for that flow, and stores what a later snapshot must show.
import fs from "node:fs";
import path from "node:path";
import type { Log } from "../../../shared/log";
import { isObj, type Obj } from "../../../shared/validate";
import { encodeBlockJpeg } from "../jpeg";
import { recordToolWrite, resolveInside } from "../project-files";
import type { ScenarioStep } from "../scenario";
import type { Store } from "../store";
import type { StoredMessage } from "../types";

export const FLOW_STEP_FIELDS = {
  background_start: { id: "string", kind: "string?", title: "string", mode: "string?" },
  background_update: { id: "string", title: "string?", status: "string?" },
  background_complete: {
    id: "string",
    status: "string?",
    output: "string?",
    file_path: "string?",
    content: "string?",
  },
  subagent_work: {
    id: "string",
    reason: "string?",
    read: "string?",
    file_path: "string?",
    content: "string?",
    discard: "string?",
  },
  compaction: {
    target: "string?",
    keep_tail: "number?",
    target_pct: "number?",
    summary: "string?",
  },
  image_gen: {
    prompt: "string",
    count: "number?",
    cancel_window_secs: "number?",
    transparent: "boolean?",
  },
  wiki: { topic: "string" },
  terminal_look: { last_commands: "number?" },
  model_switch: {
    agent: "string?",
    from_provider: "string",
    from_model: "string",
    to_provider: "string",
    to_model: "string",
    attempts: "number?",
    error: "string?",
  },
  relay_done: { agent: "string?" },
  input_disabled: { disabled: "boolean" },
  sidebar_tab: { tab: "string" },
  tab_view: { view: "string" },
  summary_context: { steps: "array", batch: "boolean?", milestone: "number?" },
  dev_span_end: {},
  usage: {
    agent: "string?",
    model: "string",
    input_tokens: "number",
    output_tokens: "number",
    cents: "number",
  },
  key_rejected: { provider: "string", label: "string" },
  update: { version: "string", notes: "string?", size: "number?" },
} as const;

export function isFlowStep(action: string): action is keyof typeof FLOW_STEP_FIELDS {
  return Object.hasOwn(FLOW_STEP_FIELDS, action);
}

type Answer = (data: Obj) => void;

/** Answers the windows give to a waiting step (a cancelled image, a terminal read). */
class FlowWaiters {
  private readonly table = new Map<string, Answer>();

  /** Resolves with the answer, or null when none came within `ms` (or the turn ended). */
  wait(key: string, ms: number, signal: AbortSignal): Promise<Obj | null> {
    return new Promise((resolve) => {
      const finish = (value: Obj | null) => {
        clearTimeout(timer);
        signal.removeEventListener("abort", onAbort);
        if (this.table.get(key) === answer) this.table.delete(key);
        resolve(value);
      };
      const answer: Answer = (data) => finish(data);
      const onAbort = () => finish(null);
      const timer = setTimeout(() => finish(null), ms);
      signal.addEventListener("abort", onAbort, { once: true });
      this.table.set(key, answer);
    });
  }

  /** Hands an answer to the step waiting on `key`; false when nothing waits. */
  answer(key: string, data: Obj): boolean {
    const waiter = this.table.get(key);
    if (!waiter) return false;
    waiter(data);
    return true;
  }

  reset(): void {
    this.table.clear();
  }
}

export const flowWaiters = new FlowWaiters();

export interface FlowStepContext {
  projectId: string;
  store: Store;
  log: Log;
  signal: AbortSignal;
  emit(type: string, agent: string | undefined, data: Obj): void;
  nextId(prefix: string): string;
  /** Waits `units` of the streaming pace. */
  pause(units: number): Promise<void>;
  /** Waits `ms` of real time, skipped at pace 0. */
  hold(ms: number): Promise<void>;
  /** Adds a block to the reply in progress (or the last message) as it is stored. */
  attachBlock(block: Obj): void;
  /** Whether the main agent's reply is being streamed (the windows hold it as a message). */
  replyOpen(): boolean;
  /** A block the next main reply starts with. */
  nextReplyOpensWith(block: Obj): void;
  /** Streams text into the main agent's reply. */
  say(text: string): Promise<void>;
  /** The folder where the Engine keeps downloaded installers. */
  updatesDir: string;
}

/** The compaction checkpoints of a project, with the messages each one covers. */
export interface CompactRecord {
  id: string;
  parent_id: string | null;
  covers_count: number;
  checkpoint_index: number;
  message_ids: string[];
}

const COMPACTS_FILE = "compacts.json";

export function readCompacts(store: Store, projectId: string): CompactRecord[] {
  try {
    const list: unknown = JSON.parse(
      fs.readFileSync(store.projectFile(projectId, COMPACTS_FILE), "utf8"),
    );
    return Array.isArray(list) ? (list.filter(isObj) as unknown as CompactRecord[]) : [];
  } catch {
    return [];
  }
}

function writeCompacts(store: Store, projectId: string, list: CompactRecord[]): void {
  fs.writeFileSync(store.projectFile(projectId, COMPACTS_FILE), JSON.stringify(list, null, 1));
}

/** The stored messages a chat shows: those no compaction checkpoint has folded away. */
export function visibleMessages(store: Store, projectId: string): StoredMessage[] {
  const folded = new Set(readCompacts(store, projectId).flatMap((c) => c.message_ids));
  const all = store.messages(projectId);
  return folded.size === 0 ? all : all.filter((m) => !folded.has(m.id));
}

/** The messages one checkpoint folded away, oldest first; empty for an unknown id. */
export function compactSegment(store: Store, projectId: string, compactId: string) {
  const record = readCompacts(store, projectId).find((c) => c.id === compactId);
  if (!record) return [];
  const ids = new Set(record.message_ids);
  return store.messages(projectId).filter((m) => ids.has(m.id));
}

/** A compaction in progress per project, for a snapshot's `active_compaction`. */
export const activeCompactions = new Map<string, Obj>();

/** Knowledge-base pages the agent can quote. */
const WIKI: Record<string, { title: string; content: string }> = {
  deploy: {
    title: "Deploying your app",
    content: "Deploys run from the **Deploy** panel.\n\n- Build\n- Upload\n- Verify",
  },
  secrets: {
    title: "Secrets",
    content: "Secrets are environment variables your app needs. Their values stay on your machine.",
  },
};

/** A small picture for a generated image: a gradient whose colours follow `seed`. */
function generatedPicture(seed: number): Buffer {
  const hue = (seed * 97) % 255;
  return encodeBlockJpeg(128, 128, (bx, by) => [
    (hue + bx * 8) % 256,
    (120 + by * 6) % 256,
    (200 - bx * 4 - by * 4 + 256) % 256,
  ]);
}

const MODEL_FAMILY = (model: string) => (model.startsWith("gemini") ? "gemini" : "claude");

export async function runFlowStep(ctx: FlowStepContext, s: ScenarioStep): Promise<void> {
  switch (s.do) {
    case "background_start":
      ctx.emit("background_task_started", undefined, {
        id: s.id,
        kind: s.kind ?? "research",
        title: s.title,
        mode: s.mode ?? "background",
      });
      return;
    case "background_update":
      ctx.emit("background_task_update", undefined, {
        id: s.id,
        ...(s.title === undefined ? {} : { title: s.title }),
        ...(s.status === undefined ? {} : { status: s.status }),
      });
      return;
    case "background_complete":
      return backgroundComplete(ctx, s);
    case "subagent_work":
      return subagentWork(ctx, s);
    case "compaction":
      return compaction(ctx, s);
    case "image_gen":
      return imageGen(ctx, s);
    case "wiki": {
      const page = WIKI[s.topic as string];
      const data = page
        ? { topic: s.topic, title: page.title, content: page.content, found: true }
        : {
            topic: s.topic,
            title: String(s.topic),
            content: "No wiki page covers this topic.",
            found: false,
          };
      ctx.emit("norb_wiki", "main", data);
      ctx.attachBlock({ type: "norb_wiki", ...data });
      return;
    }
    case "terminal_look":
      return terminalLook(ctx, s);
    case "model_switch": {
      const agent = (s.agent as string | undefined) ?? "main";
      ctx.emit("model_switched", agent, {
        agent,
        from_provider: s.from_provider,
        from_model: s.from_model,
        to_provider: s.to_provider,
        to_model: s.to_model,
        attempts: s.attempts ?? 3,
        error: s.error ?? "",
      });
      return;
    }
    case "relay_done":
      ctx.emit("relay_done_signal", (s.agent as string | undefined) ?? "main", {});
      return;
    case "input_disabled":
      ctx.emit("set_input_disabled", "main", { disabled: s.disabled });
      return;
    case "sidebar_tab":
      ctx.emit("switch_sidebar_tab", undefined, { tab: s.tab });
      return;
    case "tab_view":
      ctx.emit("switch_tab_view", undefined, { view: s.view });
      return;
    case "summary_context": {
      // The banner the next main reply opens with, as the UI puts it there.
      const context = {
        steps: s.steps,
        batch: s.batch === true,
        ...(typeof s.milestone === "number" ? { milestone: s.milestone } : {}),
      };
      ctx.emit("step_summary_context", "main", context);
      ctx.nextReplyOpensWith({ type: "step_summary", ...context });
      return;
    }
    case "dev_span_end":
      ctx.emit("dev_span_end", "dev", {});
      return;
    case "usage":
      return usage(ctx, s);
    case "key_rejected":
      ctx.emit("byok_key_rejected", undefined, { provider: s.provider, label: s.label });
      return;
    case "update":
      return update(ctx, s);
    default:
      throw new Error(`unknown action ${s.do}`);
  }
}

/** A finished background task; its saved file is really written into the project folder. */
function backgroundComplete(ctx: FlowStepContext, s: ScenarioStep): void {
  let file: string | null = null;
  if (typeof s.file_path === "string") {
    const root = ctx.store.workspaceDir(ctx.projectId);
    if (!resolveInside(root, s.file_path)) {
      throw new Error(`background_complete: ${s.file_path} is outside the project`);
    }
    recordToolWrite(root, "create_file", s.file_path, { content: s.content ?? "" });
    file = s.file_path;
  }
  ctx.emit("background_task_complete", undefined, {
    id: s.id,
    status: s.status ?? "done",
    output: s.output ?? "",
    file,
  });
}

/** One sub-agent's turn, told as wrapped events of its own stream. */
async function subagentWork(ctx: FlowStepContext, s: ScenarioStep): Promise<void> {
  const subId = s.id as string;
  const wrap = (type: string, data: Obj) =>
    ctx.emit("subagent_stream", undefined, { sub_id: subId, event: { type, data } });
  for (const piece of (s.reason as string | undefined)?.match(/\S+\s*/g) ?? []) {
    wrap("token", { text: piece, is_reasoning: true });
    await ctx.pause(1);
  }
  if (typeof s.read === "string") {
    const callId = ctx.nextId("call");
    wrap("tool_call_start", {
      call_id: callId,
      tool_name: "read_file",
      label: `Reading ${s.read}`,
    });
    ctx.emit("subagent_update", undefined, { id: subId, last_action: `Reading ${s.read}` });
    await ctx.pause(4);
    wrap("tool_call_result", {
      call_id: callId,
      tool_name: "read_file",
      label: `Read ${s.read}`,
      is_error: false,
    });
  }
  if (typeof s.discard === "string") {
    // A call the model took back before running it.
    const callId = ctx.nextId("call");
    wrap("tool_call_start", { call_id: callId, tool_name: "grep", label: s.discard });
    await ctx.pause(2);
    wrap("tool_call_discard", { call_id: callId });
  }
  if (typeof s.file_path === "string" && typeof s.content === "string") {
    const callId = ctx.nextId("call");
    const base = { call_id: callId, tool_name: "create_file", file_path: s.file_path, live: true };
    wrap("tool_call_content_delta", { ...base, started: true });
    ctx.emit("subagent_update", undefined, { id: subId, last_action: `Writing ${s.file_path}` });
    for (const line of s.content.split(/(?<=\n)/)) {
      wrap("tool_call_content_delta", { ...base, delta: line });
      await ctx.pause(1);
    }
    wrap("tool_call_start", {
      call_id: callId,
      tool_name: "create_file",
      label: `Writing ${s.file_path}`,
      file_path: s.file_path,
    });
    recordToolWrite(ctx.store.workspaceDir(ctx.projectId), "create_file", s.file_path, {
      content: s.content,
    });
    wrap("tool_call_result", {
      call_id: callId,
      tool_name: "create_file",
      label: `Wrote ${s.file_path}`,
      is_error: false,
    });
  }
}

/**
 * A context compaction. For the main chat it folds every stored message but the last
 * `keep_tail` into a checkpoint, which a later snapshot lists and `load_compact_segment` opens.
 */
async function compaction(ctx: FlowStepContext, s: ScenarioStep): Promise<void> {
  const target = (s.target as string | undefined) ?? "main";
  const compactId = ctx.nextId("compact");
  const models = { [MODEL_FAMILY(target === "dev" ? "gemini" : "claude")]: { fill_pct: 88 } };
  const targetPct = (s.target_pct as number | undefined) ?? 70;
  const started = { target, compact_id: compactId, models, target_pct: targetPct };
  activeCompactions.set(ctx.projectId, started);
  const agent = target === "dev" ? "dev" : "main";
  try {
    ctx.emit("compact_started", agent, started);
    for (const pct of [30, 65, 100]) {
      await ctx.pause(8);
      ctx.emit("compact_progress", agent, { target, compact_id: compactId, pct });
    }
    const summary =
      (s.summary as string | undefined) ??
      "The user is building a small web app; the plan and the decisions so far are kept.";
    ctx.emit("compact_summary", agent, { target, summary, output_tokens: 412 });
    const done: Obj = {
      target,
      compact_id: compactId,
      models: { [Object.keys(models)[0] as string]: { fill_pct: targetPct - 8 } },
    };
    if (target !== "dev") {
      const keep = Math.max(0, (s.keep_tail as number | undefined) ?? 2);
      const list = readCompacts(ctx.store, ctx.projectId);
      const shown = visibleMessages(ctx.store, ctx.projectId);
      const covered = shown.slice(0, Math.max(0, shown.length - keep)).map((m) => m.id);
      const record: CompactRecord = {
        id: compactId,
        parent_id: list[list.length - 1]?.id ?? null,
        covers_count: covered.length,
        checkpoint_index: list.length + 1,
        message_ids: covered,
      };
      writeCompacts(ctx.store, ctx.projectId, [...list, record]);
      Object.assign(done, {
        checkpoint_index: record.checkpoint_index,
        // The windows keep that many of their own messages, the reply being streamed among them.
        tail_kept: Math.min(keep, shown.length) + (ctx.replyOpen() ? 1 : 0),
        covers_count: record.covers_count,
      });
    }
    ctx.emit("compact_done", agent, done);
  } finally {
    activeCompactions.delete(ctx.projectId);
  }
}

/** An image generation the user may cancel within its window; the images are real files. */
async function imageGen(ctx: FlowStepContext, s: ScenarioStep): Promise<void> {
  const blockId = ctx.nextId("gen");
  const count = Math.max(1, Math.min(4, (s.count as number | undefined) ?? 1));
  const windowSecs = (s.cancel_window_secs as number | undefined) ?? 3;
  const model = "gemini-3.1-flash-image";
  const startedAt = Date.now();
  const base = {
    block_id: blockId,
    prompt: s.prompt,
    count,
    transparent: s.transparent === true,
    model,
    specs: [],
    cancel_window_secs: windowSecs,
    started_at: startedAt,
  };
  ctx.emit("image_gen_start", "main", base);
  // The user has the whole window to cancel, whatever the pace.
  const cancelled = await flowWaiters.wait(`image:${blockId}`, windowSecs * 1000, ctx.signal);
  const block: Obj = {
    type: "image_gen",
    blockId,
    prompt: s.prompt,
    count,
    transparent: s.transparent === true,
    model,
    cancelWindowSecs: windowSecs,
    cancelDeadlineMs: startedAt + windowSecs * 1000,
    images: [] as Obj[],
    state: "pending",
  };
  if (cancelled) {
    ctx.emit("image_gen_cancelled", "main", { block_id: blockId });
    ctx.attachBlock({ ...block, state: "cancelled" });
    return;
  }
  const dir = ctx.store.uploadDir(ctx.projectId);
  fs.mkdirSync(dir, { recursive: true });
  const images: Obj[] = [];
  for (let index = 0; index < count; index += 1) {
    await ctx.pause(10);
    const basename = `${blockId}-${index + 1}.jpg`;
    fs.writeFileSync(path.join(dir, basename), generatedPicture(startedAt + index));
    const image = {
      index,
      model,
      transparent: s.transparent === true,
      rel_path: `uploads/${basename}`,
      basename,
    };
    images.push({ ...image, relPath: image.rel_path });
    ctx.emit("image_gen_image_ready", "main", { block_id: blockId, ...image });
  }
  ctx.emit("image_gen_done", "main", { block_id: blockId });
  ctx.attachBlock({ ...block, images, state: "done" });
  const files = images.map((i) => ({ filename: i.basename, path: i.rel_path }));
  ctx.emit("generated_images", "main", { images: files });
  for (const f of files) {
    ctx.attachBlock({
      type: "image",
      filename: f.filename,
      path: f.path,
      media_type: "image/jpeg",
    });
  }
}

/** The agent asks the main window for its terminals and reads the first one. */
async function terminalLook(ctx: FlowStepContext, s: ScenarioStep): Promise<void> {
  const listId = ctx.nextId("term");
  ctx.emit("terminal_list_request", "main", { request_id: listId });
  const list = await flowWaiters.wait(`terminal:${listId}`, 5000, ctx.signal);
  const terminals = Array.isArray(list?.terminals) ? list.terminals.filter(isObj) : [];
  const first = terminals[0];
  if (!first || typeof first.id !== "string") {
    await ctx.say(
      list
        ? "You have no terminal open, so there is nothing of yours to read."
        : "Your window did not answer, so I could not look at your terminals.",
    );
    return;
  }
  const readId = ctx.nextId("term");
  ctx.emit("terminal_read_request", "main", {
    request_id: readId,
    terminal_id: first.id,
    last_commands: s.last_commands ?? 1,
    include_output: true,
  });
  const read = await flowWaiters.wait(`terminal:${readId}`, 5000, ctx.signal);
  const entries = Array.isArray(read?.entries) ? read.entries.filter(isObj) : [];
  const command = entries.map((e) => e.command).find((c) => typeof c === "string" && c);
  const title = typeof first.title === "string" ? first.title : first.id;
  await ctx.say(
    command
      ? `In "${title}" your last command was \`${String(command)}\`.`
      : `I read "${title}"; it has no finished command yet.`,
  );
}

function usage(ctx: FlowStepContext, s: ScenarioStep): void {
  const agent = (s.agent as string | undefined) ?? "main";
  const state = ctx.store.state(ctx.projectId);
  const totalCents = Object.values(state.usage).reduce((sum, u) => sum + u.cents, 0);
  const calls = Object.values(state.usage).reduce((sum, u) => sum + u.calls, 0);
  ctx.emit("usage_update", undefined, {
    total_cents: Math.round((totalCents + (s.cents as number)) * 100) / 100,
    calls: calls + 1,
    latest_event: {
      id: ctx.nextId("usage"),
      occurred_at: new Date().toISOString(),
      agent,
      model: s.model,
      input_tokens: s.input_tokens,
      output_tokens: s.output_tokens,
      marked_up_cost_cents: s.cents,
    },
  });
}

/** Downloads a new version into the updates folder, reporting progress, then says it is ready. */
async function update(ctx: FlowStepContext, s: ScenarioStep): Promise<void> {
  const version = s.version as string;
  const size = Math.max(1024, (s.size as number | undefined) ?? 4 * 1024 * 1024);
  const file = `Norb-Setup-${version}.exe`;
  fs.mkdirSync(ctx.updatesDir, { recursive: true });
  const installer = path.join(ctx.updatesDir, file);
  const notes = (s.notes as string | undefined) ?? "";
  const chunk = Math.ceil(size / 4);
  fs.writeFileSync(installer, "");
  for (let downloaded = 0; downloaded < size;) {
    await ctx.pause(10);
    const n = Math.min(chunk, size - downloaded);
    // An installer's first bytes, then filler: enough for the hand-off to find a real file.
    const bytes = Buffer.alloc(n, 0);
    if (downloaded === 0) bytes.write("MZ");
    fs.appendFileSync(installer, bytes);
    downloaded += n;
    ctx.emit("update_status", undefined, {
      status: "downloading",
      version,
      file,
      size,
      downloaded,
      bytes_per_sec: 2_500_000,
    });
  }
  ctx.log(`update ${version} downloaded to ${installer}`);
  ctx.emit("update_status", undefined, {
    status: "ready",
    version,
    file,
    installer_path: installer,
    size,
    downloaded: size,
    notes,
  });
}
