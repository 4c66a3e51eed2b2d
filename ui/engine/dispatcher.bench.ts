// Cost of one streamed token while the chat is long and the reply grows.
// Run: npx vitest bench --run engine/dispatcher.bench.ts
import { appendFileSync } from "node:fs";
import { afterAll, bench, describe } from "vitest";
import { useConversationStore } from "../conversation/conversationStore";
import type { Message } from "../conversation/messageModel";
import { dispatch } from "./dispatcher";
import { resetEngineState } from "./testSupport";

const HISTORY = 2000;
const REPLY_CHARS = 100_000;
const TOKEN = "lorem ipsu"; // 10 characters
const TOKENS_PER_REPLY = REPLY_CHARS / TOKEN.length;
const WINDOW = 1000; // tokens timed at each end of the reply
const RATIO_BUDGET = 1.5;

const token = {
  type: "token",
  agent: "main",
  data: { text: TOKEN, model: "gemini", channel: "final", round: 0, run_id: "bench-run" },
};

function history(): Message[] {
  return Array.from({ length: HISTORY }, (_, i) => ({
    id: `m${i}`,
    role: i % 2 === 0 ? "user" : "assistant",
    agent: i % 2 === 0 ? undefined : "main",
    blocks: [{ type: "text", content: `message ${i} `.repeat(20) }],
    createdAt: new Date(1_700_000_000_000 + i * 1000).toISOString(),
  }));
}

function startReply(): void {
  resetEngineState();
  useConversationStore.getState().setMessages(history());
  dispatch({ type: "agent_start", agent: "main", data: { run_id: "bench-run" } });
}

/** Streams one whole reply; returns ms per token over its first and last WINDOW tokens. */
function streamReply(): { start: number; end: number } {
  startReply();
  let start = 0;
  let end = 0;
  for (let i = 0; i < TOKENS_PER_REPLY; i += 1) {
    const t0 = performance.now();
    dispatch(token);
    const elapsed = performance.now() - t0;
    if (i < WINDOW) start += elapsed;
    else if (i >= TOKENS_PER_REPLY - WINDOW) end += elapsed;
  }
  return { start: start / WINDOW, end: end / WINDOW };
}

const rounds: Array<{ start: number; end: number }> = [];

describe(`token dispatch, ${HISTORY} messages in the chat`, () => {
  bench(
    `stream a ${REPLY_CHARS.toLocaleString("en")}-character reply (${TOKENS_PER_REPLY} tokens)`,
    () => {
      rounds.push(streamReply());
    },
    { iterations: 5, time: 0, warmupIterations: 1 },
  );

  bench(
    "one token at the start of the reply",
    () => {
      dispatch(token);
    },
    {
      time: 0,
      iterations: WINDOW,
      setup: () => startReply(),
    },
  );

  bench(
    `one token once the reply holds ${REPLY_CHARS.toLocaleString("en")} characters`,
    () => {
      dispatch(token);
    },
    {
      time: 0,
      iterations: WINDOW,
      setup: () => {
        startReply();
        const id = useConversationStore.getState().streamingMessageId ?? "";
        useConversationStore.getState().addToken(id, "x".repeat(REPLY_CHARS));
      },
    },
  );
});

afterAll(() => {
  if (rounds.length === 0) return;
  const median = (values: number[]) => {
    const sorted = [...values].sort((a, b) => a - b);
    return sorted[Math.floor(sorted.length / 2)] ?? 0;
  };
  const start = median(rounds.map((r) => r.start));
  const end = median(rounds.map((r) => r.end));
  const ratio = end / start;
  console.log(
    `[bench] per token: start ${(start * 1000).toFixed(2)} µs, end ${(end * 1000).toFixed(2)} µs, ` +
      `end/start ratio ${ratio.toFixed(2)}x (budget ${RATIO_BUDGET}x) over ${rounds.length} replies`,
  );
  // A JSON line for the benchmark run's report, when it collects them.
  const out = process.env.NORB_BENCH_OUT;
  if (out) {
    const figure = {
      name: "dispatcher cost per token, end of reply (against start)",
      value: end * 1000,
      unit: "µs",
      baseline: start * 1000,
      ratio,
      target: `ratio <= ${RATIO_BUDGET}`,
      met: ratio <= RATIO_BUDGET,
    };
    appendFileSync(out, `${JSON.stringify(figure)}\n`);
  }
});
