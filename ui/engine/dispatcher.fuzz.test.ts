// Feeds the dispatcher a long run of random and mangled Engine frames, then a
// normal snapshot and turn, and checks that nothing escaped, the stores still
// hold well-formed data and every window's views draw from them without a
// part failing.
//   NORB_FUZZ_FRAMES=1000000 npx vitest run engine/dispatcher.fuzz.test.ts
//   NORB_FUZZ_SEED=<seed> reproduces a printed run.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useConversationStore } from "../conversation/conversationStore";
import type { ConversationState } from "../conversation/conversationStoreFactory";
import { useDesignerConversationStore } from "../conversation/designerConversationStore";
import { useStreamStore } from "../conversation/streamStore";
import { useDevStore } from "../workspace/devStore";
import { dispatch, HANDLED_TYPES } from "./dispatcher";
import { DEV_TABS, renderWindows, SIDEBAR_TABS, VIEW_MODES } from "./fuzzViews";
import { resetEngineState } from "./testSupport";
import { setWindowEffects } from "./windowEffects";

const FRAMES = Number(process.env.NORB_FUZZ_FRAMES ?? "") || 100_000;
const SEED = Number(process.env.NORB_FUZZ_SEED ?? "") || Math.floor(Math.random() * 2 ** 31);
/** Stores are emptied this often, so a long run stays as fast as a short one. */
const RESET_EVERY = 1_000;
const CHECK_EVERY = 500;
/** The windows are drawn this often: a draw costs about as much as a few thousand frames. */
const RENDER_EVERY = 500;
/** Generous: the machine may be shared; a normal run takes a few seconds. */
const TIMEOUT_MS = Math.max(60_000, (FRAMES / 100_000) * 60_000);

type Json = null | boolean | number | string | Json[] | { [key: string]: Json };
type Obj = { [key: string]: Json };

/** mulberry32: small, fast and the same on every machine. */
function prng(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

let rand = prng(SEED);
const int = (n: number) => Math.floor(rand() * n);
const chance = (p: number) => rand() < p;
const pick = <T>(list: readonly T[]): T => list[int(list.length)] as T;

const HUGE = "x".repeat(100_000);
function nested(depth: number, leaf: Json, asList: boolean): Json {
  let value = leaf;
  for (let i = 0; i < depth; i += 1) value = asList ? [value] : { a: value };
  return value;
}
const DEEP_LIST = nested(200, null, true);
const DEEP_OBJECT = nested(200, "leaf", false);
/** As JSON.parse builds it from the wire: `__proto__` an own key, not the prototype. */
const PROTO_OBJECT = JSON.parse(
  '{"__proto__":{"polluted":"yes"},"constructor":{"prototype":{"polluted":"yes"}},"toString":"x"}',
) as Json;
const PROTO_KEYS = [
  "__proto__",
  "constructor",
  "prototype",
  "toString",
  "hasOwnProperty",
  "valueOf",
];

const ODD_VALUES: readonly Json[] = [
  null,
  true,
  false,
  0,
  -1,
  3,
  1e308,
  0.5,
  "",
  "x",
  "main",
  "dev",
  HUGE,
  [],
  [null],
  [3, "a"],
  {},
  DEEP_LIST,
  DEEP_OBJECT,
  PROTO_OBJECT,
  ...PROTO_KEYS,
];

const AGENTS = [
  "main",
  "dev",
  "designer",
  "planner",
  "research",
  "testing",
  "other",
  ...PROTO_KEYS,
];
const CALLS = ["c1", "c2", "c3", "constructor"];
const RUNS = ["r1", "r2", "r3"];
const TOOLS = [
  "create_file",
  "edit_file",
  "run_command",
  "read_file",
  "grep",
  "ask_questions",
  "think",
  "create_image",
  "update_notes",
  "constructor",
  "__proto__",
];
const PATHS = ["src/App.tsx", "a.py", "notes.md", "x.constructor", "y.__proto__", "pic.png"];

// Stand-in-like traffic: the shapes the stand-in Engine sends, with ids from small pools so
// the pieces of one call or run meet.

function storedBlocks(): Json[] {
  const blocks: Json[] = [];
  const count = int(5);
  for (let i = 0; i < count; i += 1) {
    blocks.push(
      pick<() => Json>([
        () => ({ type: "text", content: "Here is the plan." }),
        () => ({
          type: "thinking",
          live: false,
          startedAt: 1,
          durationMs: 5,
          segments: [
            {
              model: "claude",
              round: 1,
              label: "Reading",
              items: <Json[]>[
                { kind: "reasoning", chunks: ["Let me look."] },
                { kind: "tool", callId: pick(CALLS), label: "Read a.ts", active: false },
                {
                  kind: "image_gen",
                  gen: { blockId: "ig1", state: "done", images: [{ index: 0 }] },
                },
              ],
            },
          ],
        }),
        () => ({
          type: "shimmer_status",
          toolCallId: pick(CALLS),
          text: "Ran npm test",
          active: false,
        }),
        () => ({ type: "diff", filename: "notes", hunks: [], added: 1, removed: 0 }),
        () => ({
          type: "request_gate",
          requestId: "q1",
          requestType: "request_step",
          displayData: { steps: [{ step: 1, title: "Set up" }] },
          status: pick(["pending", "accepted", "denied"]),
        }),
        () => ({
          type: "agent_questions",
          batchId: "b1",
          blocking: true,
          questions: [{ type: "text", question: "Port?" }],
          status: "pending",
        }),
        () => ({ type: "image_gen", blockId: "ig1", state: "pending", images: [] }),
        () => ({
          type: "image",
          filename: "pic.png",
          path: "uploads/pic.png",
          media_type: "image/png",
        }),
        () => ({ type: "worked_for", label: "Worked for 3s", ms: 3000 }),
        () => ({
          type: "file",
          filename: "clip.mp4",
          path: "uploads/clip.mp4",
          media_type: "video/mp4",
        }),
        () => ({
          type: "norb_wiki",
          topic: "deploy",
          title: "Deploys",
          content: "How **deploys** work",
        }),
        () => ({
          type: "planner_error",
          error: "Planner failed",
          status: "failed",
          source: "planner",
        }),
        () => ({ type: "config_diff", agent: "main", diff: { added: { PORT: "3000" } } }),
        () => ({
          type: "step_summary",
          steps: [{ step: 1, title: "Set up" }],
          batch: false,
          milestone: 1,
        }),
      ])(),
    );
  }
  return blocks;
}

function storedMessage(): Json {
  const blocks = storedBlocks();
  if (chance(0.5)) mutate(blocks);
  return {
    id: `m${int(50)}`,
    role: pick(["user", "assistant", "assistant"]),
    agent: "main",
    content: chance(0.1) ? "plain text" : JSON.stringify(blocks),
    created_at: "2025-01-01T00:00:00Z",
    reverted_timeline: int(2),
  };
}

const storedMessages = (): Json[] => Array.from({ length: int(4) }, storedMessage);

function projectState(): Obj {
  return {
    project: { id: "p1" },
    messages: storedMessages(),
    has_more: chance(0.5),
    compacts: [{ id: "k1", parent_id: null, covers_count: 4 }],
    pending_requests: [{ id: "q1", type: "request_step", data: '{"steps":[]}', created_at: "t" }],
    replay_events: chance(0.5) ? [frame(), frame()] : [],
    current_phase: pick(["review", "planning", "development"]),
    current_milestone: 1,
    steps: [{ milestone: 1, step_number: 1, title: "Set up", status: "pending", progress: 0 }],
    testing_steps: [testingStep()],
    right_sidebar_tab: pick(["steps", "timeline", "secrets"]),
    dev_dock: {
      running: chance(0.3),
      status: "dev_starting",
      step_number: 1,
      step_title: "Set up",
    },
    designer_messages: storedMessages(),
    designer_busy: false,
    designer_has_more: false,
    subagents: [
      {
        id: pick(["s1", "constructor"]),
        model: "gemini-pro",
        prompt: "look",
        skill_label: "Tests",
      },
    ],
    ta_session: null,
    last_deploy: { name: "web", url: "https://x", deployed_at: 1 },
    active_compaction: chance(0.2) ? { target: "main", compact_id: "k2", models: {} } : null,
    preview_state: { planner: { active_type: "code", content: "c", reasoning: "r" } },
  };
}

function testingStep(): Obj {
  return {
    milestone: 1,
    step_number: 1,
    test_number: 1 + int(2),
    title: "Check ![x](https://any.host/p.png)",
    brief: "Sign in **works**",
    status: "pending",
    progress: 0.5,
    checklist: [
      { text: "Form shows", checked: true, state: "agent" },
      { text: "Error on bad password", checked: false, state: "user_needed" },
    ],
  };
}

function toolData(): Obj {
  return {
    call_id: pick(CALLS),
    tool_name: pick(TOOLS),
    label: pick(["Writing src/App.tsx", "Running npm test", "Read a.ts"]),
    file_path: pick(PATHS),
    model: pick(["claude", "gemini"]),
    channel: pick(["exchange", "final"]),
    round: int(3),
    run_id: pick(RUNS),
  };
}

const templates: ReadonlyArray<() => Obj> = [
  () => ({
    type: "agent_start",
    agent: pick(AGENTS),
    data: { run_id: pick(RUNS), resumed: chance(0.2) },
  }),
  () => ({ type: "agent_done", agent: pick(AGENTS), data: { run_id: pick(RUNS) } }),
  () => ({
    type: "token",
    agent: pick(AGENTS),
    data: {
      text: "Hello ",
      is_reasoning: chance(0.3),
      model: pick(["claude", "gemini"]),
      channel: pick(["exchange", "final"]),
      round: 1,
      run_id: pick(RUNS),
    },
  }),
  () => ({
    type: "relay_round",
    data: { agent: pick(AGENTS), channel: "exchange", model: "m", round: 1 },
  }),
  () => ({ type: "tool_call_start", agent: pick(AGENTS), data: toolData() }),
  () => ({ type: "tool_call_update", agent: pick(AGENTS), data: toolData() }),
  () => ({
    type: "tool_call_result",
    agent: pick(AGENTS),
    data: {
      ...toolData(),
      is_error: chance(0.3),
      output: "ok",
      tool_meta: pick<Json>([
        { kind: "bash", stdout: "ok\n" },
        { kind: "write", filePath: pick(PATHS), lineCount: 3, preview: ["a", "b"] },
        { kind: "edit", filePath: pick(PATHS), hunks: [{ lines: [{ type: "+", text: "x" }] }] },
        null,
      ]),
    },
  }),
  () => ({ type: "tool_call_discard", agent: pick(AGENTS), data: { call_id: pick(CALLS) } }),
  () => ({
    type: "tool_call_content_delta",
    agent: pick(AGENTS),
    data: {
      ...toolData(),
      live: chance(0.7),
      started: chance(0.3),
      delta: pick(['{"questions":[{"type":"text","question":"Port?"}', "const a = 1;\n"]),
      full: chance(0.2),
    },
  }),
  () => ({ type: "command_output", agent: "dev", data: { call_id: pick(CALLS), chunk: "line\n" } }),
  () => ({
    type: "questions_open",
    data: {
      target: pick(["main", "dev"]),
      batch_id: "b1",
      blocking: true,
      questions: [{ type: "single", question: "Who?", options: ["Me"] }],
    },
  }),
  () => ({ type: "questions_answered", agent: "main", data: { batch_id: "b1", answers: {} } }),
  () => ({
    type: "request_gate",
    data: { request_id: pick(["q1", "q2"]), request_type: "request_step", display_data: {} },
  }),
  () => ({ type: "request_resolved", data: { request_id: "q1", accepted: chance(0.5) } }),
  () => ({ type: "file_diff", data: { filename: "notes", hunks: [], added: 1, removed: 0 } }),
  () => ({ type: "generated_images", data: { images: [{ filename: pick(PATHS), path: "p" }] } }),
  () => ({
    type: "image_gen_start",
    data: { block_id: "ig1", prompt: "cat", count: 1, cancel_window_secs: 5, started_at: 1 },
  }),
  () => ({
    type: "image_gen_image_ready",
    data: { block_id: "ig1", index: int(2), basename: "a.png" },
  }),
  () => ({ type: pick(["image_gen_done", "image_gen_cancelled"]), data: { block_id: "ig1" } }),
  () => ({ type: "project_state", data: projectState() }),
  () => ({ type: "more_messages", data: { messages: storedMessages(), has_more: chance(0.5) } }),
  () => ({ type: "more_designer_messages", data: { messages: storedMessages(), has_more: false } }),
  () => ({ type: "compact_segment", data: { compact_id: "k1", messages: storedMessages() } }),
  () => ({
    type: "compact_started",
    data: { target: pick(["main", "dev"]), compact_id: "k2", models: {}, target_pct: 70 },
  }),
  () => ({
    type: "compact_done",
    data: { target: pick(["main", "dev"]), compact_id: "k2", checkpoint_index: 1, tail_kept: 2 },
  }),
  () => ({
    type: "dev_status",
    data: { status: pick(["dev_starting", "step_starting", "dev_complete", "dev_cancelled"]) },
  }),
  () => ({
    type: "subagent_stream",
    data: {
      sub_id: pick(["s1", "constructor", "__proto__"]),
      event: { type: pick(["token", "tool_call_start", "tool_call_result"]), data: toolData() },
    },
  }),
  () => ({
    type: "subagent_started",
    data: { id: pick(["s1", "__proto__"]), model: "gemini", skill_label: "Tests" },
  }),
  () => ({ type: "testing_step_update", data: testingStep() }),
  () => ({
    type: "step_update",
    data: {
      milestone: 1,
      step_number: 1 + int(3),
      title: "Set up",
      progress: rand(),
      status: "active",
    },
  }),
  () => ({
    type: "questions_open",
    data: {
      target: pick(["main", "dev"]),
      batch_id: "b2",
      blocking: chance(0.5),
      questions: [
        <Json>{ id: pick(PROTO_KEYS), type: "text", question: "Port?" },
        { id: "stack", type: "single", question: "Stack?", options: ["React", "Vue"] },
      ],
    },
  }),
  () => ({
    type: "switch_tab_view",
    data: { view: pick(["milestones", "lifecycle", "dev", "subagent"]) },
  }),
  () => ({
    type: "rewind_point_landed",
    data: { point: { id: `rp${int(3)}`, title: "Step 1", kind: "dev" } },
  }),
  () => ({ type: pick(HANDLED_TYPES), agent: pick(AGENTS), data: toolData() }),
];

/**
 * What the stand-in Engine sent while each of its scenarios played, recorded by
 * sim/engine/test/traffic.record.test.ts. Half of the frames are taken from it in order, from
 * a random place in a random scenario, so that whole turns arrive as the Engine sends them.
 */
const RECORDED = Object.values(
  JSON.parse(readFileSync(join(__dirname, "fuzzTraffic.json"), "utf8")) as Record<string, Obj[]>,
).filter((frames) => frames.length > 0);
let recording: Obj[] = [];
let cursor = 0;

function recordedFrame(): Obj {
  if (cursor >= recording.length || chance(0.01)) {
    recording = pick(RECORDED);
    cursor = int(recording.length);
  }
  return structuredClone(recording[cursor++] as Obj);
}

const SHARED: ReadonlySet<Json> = new Set([DEEP_LIST, DEEP_OBJECT, PROTO_OBJECT]);

/** An odd value; small containers are fresh, so mutating them later changes no other frame. */
function odd(): Json {
  const value = pick(ODD_VALUES);
  if (value === null || typeof value !== "object" || SHARED.has(value)) return value;
  return structuredClone(value);
}

/** A random place inside `root` and its parent, walking into objects and lists. */
function randomSlot(root: Obj | Json[]): { parent: Obj | Json[]; key: string | number } | null {
  let parent: Obj | Json[] = root;
  for (let depth = 0; depth < 6; depth += 1) {
    const keys: Array<string | number> = Array.isArray(parent)
      ? parent.map((_, i) => i)
      : Object.keys(parent);
    if (keys.length === 0) return null;
    const key = pick(keys);
    const value: Json | undefined = Array.isArray(parent)
      ? parent[key as number]
      : parent[key as string];
    const container = value !== null && typeof value === "object";
    if (!container || SHARED.has(value)) {
      return { parent, key };
    }
    if (chance(0.4)) return { parent, key };
    parent = value as Obj | Json[];
  }
  return null;
}

/** Sets an own key even for "__proto__", as JSON.parse would; plain assignment would swap the prototype. */
function setOwn(target: Obj, key: string, value: Json): void {
  Object.defineProperty(target, key, {
    value,
    enumerable: true,
    writable: true,
    configurable: true,
  });
}

function mutate(root: Obj | Json[]): void {
  const count = 1 + int(3);
  for (let i = 0; i < count; i += 1) {
    const slot = randomSlot(root);
    if (slot === null) continue;
    const { parent, key } = slot;
    const roll = rand();
    if (Array.isArray(parent)) {
      if (roll < 0.2) parent.splice(key as number, 1);
      else parent[key as number] = odd();
    } else if (roll < 0.25) {
      delete parent[key as string];
    } else {
      setOwn(parent, roll < 0.35 ? pick(PROTO_KEYS) : (key as string), odd());
    }
  }
}

function frame(): Json {
  const roll = rand();
  if (roll < 0.02) return odd();
  const message = chance(0.5) ? recordedFrame() : pick(templates)();
  if (roll < 0.35) return message;
  if (roll < 0.4) message.type = pick([...HANDLED_TYPES, ...PROTO_KEYS]);
  if (roll < 0.45) message.data = odd();
  mutate(message);
  return message;
}

// What must hold whatever arrived.

const isRecord = (value: unknown): value is Record<string, unknown> =>
  value !== null && typeof value === "object" && !Array.isArray(value);

function checkChat(name: string, state: ConversationState): void {
  for (const message of state.messages) {
    expect(isRecord(message), `${name}: a message is an object`).toBe(true);
    expect(typeof message.id === "string" && message.id !== "", `${name}: message id`).toBe(true);
    expect(Array.isArray(message.blocks), `${name}: blocks of ${message.id}`).toBe(true);
    for (const block of message.blocks) {
      expect(isRecord(block) && typeof block.type === "string", `${name}: a block`).toBe(true);
      if (block.type === "thinking") {
        expect(Array.isArray(block.segments), `${name}: thinking segments`).toBe(true);
        for (const segment of block.segments) {
          expect(Array.isArray(segment.items), `${name}: segment items`).toBe(true);
        }
      }
      if (block.type === "image_gen") expect(Array.isArray(block.images)).toBe(true);
      if (block.type === "request_gate") {
        expect(block.requestId, `${name}: a gate without a request`).not.toBe("");
        expect(isRecord(block.displayData), `${name}: gate display data`).toBe(true);
      }
    }
  }
  for (const compact of state.compacts) {
    expect(typeof compact.id === "string" && compact.id !== "", `${name}: checkpoint id`).toBe(
      true,
    );
  }
}

const prototypeMembers = (proto: object) => Object.getOwnPropertyNames(proto).sort();
const cleanPrototypes = [Object.prototype, Array.prototype, Function.prototype].map((proto) => ({
  proto,
  members: prototypeMembers(proto),
}));

function checkInvariants(): void {
  expect(({} as Record<string, unknown>).polluted, "Object.prototype was polluted").toBeUndefined();
  for (const { proto, members } of cleanPrototypes)
    expect(prototypeMembers(proto)).toEqual(members);
  checkChat("main chat", useConversationStore.getState());
  checkChat("designer chat", useDesignerConversationStore.getState());
  for (const event of useDevStore.getState().streamEvents) {
    expect(isRecord(event) && typeof event.id === "string", "a developer stream event").toBe(true);
  }
  for (const list of Object.values(useStreamStore.getState().streams)) {
    expect(Array.isArray(list), "a sub-agent stream").toBe(true);
  }
}

const LOG_LEVELS = ["log", "info", "warn", "error", "debug"] as const;
const originalConsole = Object.fromEntries(LOG_LEVELS.map((level) => [level, console[level]]));

function quietWindow(): void {
  setWindowEffects({
    postNotification: () => undefined,
    reloadWindow: () => undefined,
    openVersionsWindow: () => undefined,
  });
}

beforeEach(() => {
  vi.useFakeTimers({
    toFake: [
      "setTimeout",
      "clearTimeout",
      "setInterval",
      "clearInterval",
      "Date",
      "requestAnimationFrame",
      "cancelAnimationFrame",
    ],
  });
  vi.setSystemTime(new Date("2025-01-01T00:00:00Z"));
  vi.stubGlobal(
    "fetch",
    vi.fn(() => Promise.reject(new Error("no Engine HTTP in this test"))),
  );
  // Silenced without spies, which would keep every logged frame alive.
  for (const level of LOG_LEVELS) console[level] = () => undefined;
  resetEngineState();
  quietWindow();
  window.location.hash = "";
});

afterEach(() => {
  Object.assign(console, originalConsole);
  vi.clearAllTimers();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  window.location.hash = "";
});

describe("dispatcher under random and mangled frames", () => {
  it(
    `survives ${FRAMES.toLocaleString("en")} frames, then shows a normal turn`,
    () => {
      process.stdout.write(`[fuzz] seed ${SEED}, ${FRAMES} frames (NORB_FUZZ_SEED=${SEED})\n`);
      rand = prng(SEED);
      recording = [];
      /** Object frames whose dispatch threw, by type and error. */
      const failures = new Map<string, number>();
      for (let i = 1; i <= FRAMES; i += 1) {
        const message = frame();
        // The link's guard: a frame whose dispatch throws is logged and lost.
        try {
          dispatch(message);
        } catch (error) {
          if (isRecord(message)) {
            const type = typeof message.type === "string" ? message.type : "?";
            const key = `${type}: ${String(error).slice(0, 100)}`;
            failures.set(key, (failures.get(key) ?? 0) + 1);
          }
        }
        // Unguarded on purpose: a deferred step that throws fails the test here.
        if (chance(0.05)) vi.advanceTimersByTime(int(3000));
        if (i % CHECK_EVERY === 0 || i % RENDER_EVERY === 0) {
          try {
            if (i % CHECK_EVERY === 0) checkInvariants();
            if (i % RENDER_EVERY === 0) {
              const failed = renderWindows({
                tab: pick(SIDEBAR_TABS),
                mode: pick(VIEW_MODES),
                devTab: pick(DEV_TABS),
                canvas: chance(0.3),
              });
              expect(failed, "parts of the windows that could not be drawn").toEqual([]);
            }
          } catch (error) {
            throw new Error(
              `after frame ${i} (seed ${SEED}, last frame type ${
                isRecord(message) && typeof message.type === "string" ? message.type : "?"
              }): ${String(error)}`,
              { cause: error },
            );
          }
        }
        if (i % RESET_EVERY === 0) {
          resetEngineState();
          quietWindow();
          window.location.hash = pick(["", "", "#versions", "#testlive"]);
        }
      }
      vi.advanceTimersByTime(10_000);
      checkInvariants();
      // Only a frame that is not an object may throw; the link would log and drop it.
      expect([...failures]).toEqual([]);

      window.location.hash = "";
      dispatch({
        type: "project_state",
        data: {
          project: { id: "p1" },
          messages: [
            {
              id: "u1",
              role: "user",
              content: "Build a todo app",
              created_at: "2025-01-01T00:00:00Z",
            },
          ],
          pending_requests: [],
          replay_events: [],
        },
      });
      vi.advanceTimersByTime(71);
      dispatch({ type: "agent_start", agent: "main", data: { run_id: "final" } });
      dispatch({ type: "token", agent: "main", data: { text: "Sure, ", run_id: "final" } });
      dispatch({ type: "token", agent: "main", data: { text: "here it is.", run_id: "final" } });
      dispatch({ type: "agent_done", agent: "main", data: { run_id: "final" } });
      vi.advanceTimersByTime(1000);

      checkInvariants();
      const chat = useConversationStore.getState();
      expect(chat.initialLoading).toBe(false);
      expect(chat.inputDisabled).toBe(false);
      expect(chat.streamingMessageId).toBeNull();
      expect(
        chat.messages.map((message) => ({
          role: message.role,
          text: message.blocks.flatMap((b) => (b.type === "text" ? [b.content] : [])).join(""),
        })),
      ).toEqual([
        { role: "user", text: "Build a todo app" },
        { role: "assistant", text: "Sure, here it is." },
      ]);
    },
    TIMEOUT_MS,
  );
});
