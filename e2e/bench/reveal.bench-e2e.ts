// The chat's reveal against fast models in the real program: a reply streamed at 2,000 tokens per
// second for 30 s, and one of 35 KB arriving at once. The reply is made of numbered marks between
// short words, so the page can tell when each mark arrived (its token frame) and when it was first
// drawn: the lag is how long the oldest arrived but undrawn mark has waited.
import { afterAll, it } from "vitest";
import { createProject, launchSignedIn, openProject, sendMessage } from "../lib/chat";
import { recordFigure, verdict } from "../lib/pageWork";
import { type Program, stopDisplay } from "../lib/program";
import { StandIns } from "../lib/standins";

let standIns: StandIns | undefined;
let program: Program | undefined;
afterAll(async () => {
  await program?.quit();
  await standIns?.stop();
  stopDisplay();
});

const TOKENS_PER_SECOND = 2000;
const STREAM_SECONDS = Number(process.env.BENCH_REVEAL_SECONDS ?? 30);
const BURST_BYTES = 35_000;
const LAG_TARGET_MS = 1000;
const DONE_TARGET_MS = 1000;
/** Long enough for the fixed steps alone (about 1.1 KB/s) to show the whole stream. */
const REVEAL_WAIT_MS = Number(process.env.BENCH_REVEAL_WAIT_MS ?? 600_000);
/** Every tenth token is a mark; the others are short words, about four characters a token. */
const MARK_EVERY = 10;

/** `tokens` word tokens of about 4 characters, with a mark "k<n>" every tenth, in paragraphs. */
function markedReply(tokens: number): string {
  const words = ["the", "and", "for", "set", "row", "sum", "map", "end", "top"];
  let text = "";
  let mark = 0;
  for (let i = 0; i < tokens; i += 1) {
    if (i % MARK_EVERY === 0) text += `k${(mark += 1)}`;
    else text += words[i % words.length];
    text += i % 120 === 119 ? "\n\n" : " ";
  }
  return `${text}k${mark + 1}`;
}

/**
 * Installed in the page: mark arrival times from the token frames, the drawn marks of the last
 * reply sampled every frame, and the time of `agent_done`.
 */
const revealProbe = `
  const probe = (window.__reveal = { arrived: [], drawn: 0, maxLag: 0, doneAt: 0, allAt: 0, last: 0, sampling: true });
  // The reply is the first assistant row after those already there.
  const before = document.querySelectorAll('.message-row.role-assistant').length;
  const parse = JSON.parse;
  JSON.parse = function (text, reviver) {
    const value = parse.call(this, text, reviver);
    if (typeof text === "string" && text.startsWith('{"type":"token"')) {
      const match = /^k(\\d+)/.exec(value?.data?.text ?? "");
      if (match) probe.arrived[Number(match[1])] = performance.now();
    } else if (typeof text === "string" && text.startsWith('{"type":"agent_done"')) {
      probe.doneAt = performance.now();
    }
    return value;
  };
  const sample = () => {
    const now = performance.now();
    const row = document.querySelectorAll('.message-row.role-assistant')[before];
    // Each paragraph starts with a mark, so the last drawn mark is in the last few paragraphs;
    // reading only those keeps the probe's own work small on a long reply.
    let drawn = 0;
    let element = row?.querySelector('.text-block')?.lastElementChild;
    for (let i = 0; element && i < 3 && !drawn; i += 1, element = element.previousElementSibling) {
      const tail = /k(\\d+)[^k]*$/.exec(element.textContent ?? "");
      if (tail) drawn = Number(tail[1]);
    }
    if (drawn > probe.drawn) probe.drawn = drawn;
    const waiting = probe.arrived[probe.drawn + 1];
    if (waiting !== undefined && now - waiting > probe.maxLag) probe.maxLag = now - waiting;
    if (probe.doneAt && !probe.allAt && probe.drawn === probe.last) probe.allAt = now;
    if (probe.sampling) requestAnimationFrame(sample);
  };
  requestAnimationFrame(sample);`;

interface RevealResult {
  maxLag: number;
  doneToAll: number;
  marks: number;
}

async function revealRun(name: string, reply: string, tokensPerSecond: number) {
  const marks = reply.match(/k\d+/g)?.length ?? 0;
  await standIns?.engineControl("scenario", {
    scenario: {
      steps: [
        { do: "agent_start" },
        { do: "say", text: reply, tokens_per_second: tokensPerSecond },
        { do: "agent_done" },
      ],
    },
  });
  const session = (program as Program).session;
  await session.execute(`${revealProbe} window.__reveal.last = ${marks};`);
  await sendMessage(program as Program, `Reply for ${name}`);
  await session.waitFor("return window.__reveal.allAt > 0", REVEAL_WAIT_MS).catch(async (error) => {
    const state = await session.execute(
      'const p = window.__reveal; const b = [...document.querySelectorAll(".message-row.role-assistant")].at(-1)?.querySelector(".text-block"); return { drawn: p.drawn, last: p.last, arrived: p.arrived.length, doneAt: p.doneAt, tail: [...(b?.children ?? [])].slice(-3).map((e) => e.tagName + ":" + (e.textContent ?? "").slice(-80)) };',
    );
    throw new Error(`${String(error)}; the probe saw ${JSON.stringify(state)}`);
  });
  const result = await session.execute<RevealResult>(`
    const probe = window.__reveal;
    probe.sampling = false;
    return { maxLag: probe.maxLag, doneToAll: probe.allAt - probe.doneAt, marks: probe.drawn };`);
  // The next run starts from a settled chat.
  await session.waitFor(
    "return ![...document.querySelectorAll('.message-row.role-assistant')].at(-1)?.querySelector('.md-fade-word')",
    30_000,
  );
  return result;
}

it("the reveal keeps up with fast models", async () => {
  standIns = await StandIns.start();
  await createProject(standIns, "Reveal");
  program = await launchSignedIn(standIns);
  await openProject(program, "Reveal");

  const streamed = await revealRun(
    "the stream",
    markedReply(TOKENS_PER_SECOND * STREAM_SECONDS),
    TOKENS_PER_SECOND,
  );
  const burst = await revealRun(
    "the burst",
    markedReply(Math.round(BURST_BYTES / 4.2)),
    1_000_000_000,
  );
  const runs: [string, RevealResult][] = [
    [`${TOKENS_PER_SECOND} tokens/s for ${STREAM_SECONDS} s`, streamed],
    [`${BURST_BYTES / 1000} KB at once`, burst],
  ];
  for (const [label, run] of runs) {
    const lagMet = run.maxLag <= LAG_TARGET_MS;
    const doneMet = run.doneToAll <= DONE_TARGET_MS;
    console.log(
      `reveal of a reply of ${label}: shown text at most ${run.maxLag.toFixed(0)} ms behind what had arrived ` +
        `(target <= ${LAG_TARGET_MS} ms, ${verdict(lagMet)}); whole reply shown ${run.doneToAll.toFixed(0)} ms after agent_done ` +
        `(target <= ${DONE_TARGET_MS} ms, ${verdict(doneMet)}); ${run.marks} marks`,
    );
    recordFigure({
      name: `reveal, ${label}: longest lag behind the arrived text`,
      value: run.maxLag,
      unit: "ms",
      target: `<= ${LAG_TARGET_MS} ms`,
      met: lagMet,
    });
    recordFigure({
      name: `reveal, ${label}: whole reply shown after agent_done`,
      value: run.doneToAll,
      unit: "ms",
      target: `<= ${DONE_TARGET_MS} ms`,
      met: doneMet,
    });
  }
}, 900_000);
