// The chat under load in the real program: a 100,000-character reply with code fences and
// tables streamed at 2,000 tokens per second into a chat holding 2,000 messages, and the time
// to show a 2,000-message project, measured as the page's own work (see lib/pageWork).
import { afterAll, it } from "vitest";
import { createProject, launchSignedIn, longReply, sendMessage, workHistory } from "../lib/chat";
import { median, pageWorkProbes, recordFigure } from "../lib/pageWork";
import { type Program, stopDisplay } from "../lib/program";
import { StandIns } from "../lib/standins";

let standIns: StandIns | undefined;
let program: Program | undefined;
afterAll(async () => {
  await program?.quit();
  await standIns?.stop();
  stopDisplay();
});

const HISTORY = Number(process.env.BENCH_CHAT_MESSAGES ?? 2000);
const REPLY_CHARS = Number(process.env.BENCH_CHAT_REPLY_CHARS ?? 100_000);
const TOKENS_PER_SECOND = 2000;
const SHOW_RUNS = 3;
const END_MARK = "End of the reply.";
const SHOW_TARGET_MS = 150;
const FRAME_P99_TARGET_MS = 16.7;
const LONGEST_TASK_TARGET_MS = 50;
const COST_RATIO_TARGET = 1.5;

interface ShowResult {
  workMs: number;
  wallMs: number;
  rows: number;
}

const projectRow = (name: string) =>
  `[...document.querySelectorAll('.sidebar-project')].find((r) => r.innerText.split('\\n')[0] === ${JSON.stringify(name)})`;

it("chat streaming and project show", async () => {
  standIns = await StandIns.start();
  await createProject(standIns, "Small", workHistory(50));
  await createProject(standIns, "Large", workHistory(HISTORY));
  await standIns.engineControl("snapshot-messages", { count: HISTORY });
  program = await launchSignedIn(standIns);
  const session = program.session;
  await session.execute(pageWorkProbes);

  // Showing a project: the page's work from the snapshot's arrival until its first rows are
  // laid out (the snapshot's parse and dispatch, then its delayed apply and render).
  const show = async (name: string): Promise<ShowResult> => {
    await session.waitFor(`return !!${projectRow(name)}`, 15_000);
    return session.executeAsync<ShowResult>(
      `const done = arguments[0];
       ${pageWorkProbes}
       probe.tasks = [];
       const observer = new MutationObserver(() => {
         if (!document.querySelector('.message-row')) return;
         observer.disconnect();
         setTimeout(() => {
           const tasks = probe.tasks;
           const arrival = tasks.find((t) => t[0] === 'project_state');
           const apply = tasks.find((t) => t[0] === 'snapshot-apply' && t[1] >= arrival[1]);
           done({ workMs: (arrival[2] - arrival[1]) + (apply[2] - apply[1]),
                  wallMs: apply[2] - arrival[1],
                  rows: document.querySelectorAll('.message-row').length });
         }, 0);
       });
       observer.observe(document.body, { childList: true, subtree: true });
       ${projectRow(name)}.click();`,
    );
  };
  const small: ShowResult[] = [];
  const large: ShowResult[] = [];
  for (let run = 0; run < SHOW_RUNS; run += 1) {
    small.push(await show("Small"));
    large.push(await show("Large"));
  }
  const smallWork = median(small.map((r) => r.workMs));
  const largeWork = median(large.map((r) => r.workMs));
  console.log(
    `show a ${HISTORY}-message project: ${largeWork.toFixed(1)} ms of main-thread work before the first rows ` +
      `(target < ${SHOW_TARGET_MS} ms; ${large[0]?.rows} rows drawn, ${median(large.map((r) => r.wallMs)).toFixed(0)} ms wall with the 71 ms apply delay); ` +
      `the first show ${(large[0]?.workMs ?? 0).toFixed(1)} ms; ` +
      `50-message project ${smallWork.toFixed(1)} ms; ratio ${(largeWork / Math.max(smallWork, 0.1)).toFixed(2)}`,
  );
  recordFigure({
    name: `show a ${HISTORY}-message project: work before the first rows (against 50 messages)`,
    value: largeWork,
    unit: "ms",
    baseline: smallWork,
    target: `< ${SHOW_TARGET_MS} ms`,
    met: largeWork < SHOW_TARGET_MS,
  });

  // Streaming into the large chat once it has settled at the bottom.
  await new Promise((r) => setTimeout(r, 1500));
  const heldRows = await session.execute<number>(
    "return document.querySelectorAll('.message-row').length",
  );
  // A frame counts as missed when it comes more than half a frame late (the display clock
  // catches up afterwards, so single late frames are followed by early ones).
  const MISSED_MS = 25;
  const idle = await session.executeAsync<{ p99: number; missed: number }>(
    `const done = arguments[0];
     ${pageWorkProbes}
     probe.startFrames();
     setTimeout(() => {
       probe.framing = false;
       const deltas = probe.frames.slice(1).map((t, i) => t - probe.frames[i]).sort((a, b) => a - b);
       done({ p99: deltas[Math.floor(deltas.length * 0.99)] || 0,
              missed: deltas.filter((d) => d > ${MISSED_MS}).length / Math.max(deltas.length, 1) });
     }, 3000);`,
  );

  const reply = longReply(REPLY_CHARS, END_MARK);
  await standIns.engineControl("scenario", {
    scenario: {
      steps: [
        { do: "agent_start" },
        { do: "say", text: reply, tokens_per_second: TOKENS_PER_SECOND },
        { do: "agent_done" },
      ],
    },
  });
  await session.execute(`${pageWorkProbes} probe.tasks = []; probe.startFrames();`);
  await sendMessage(program, "Write up the whole migration");
  await session.waitFor(
    `const row = [...document.querySelectorAll('.message-row.role-assistant')].at(-1);
     return row && row.innerText.includes(${JSON.stringify(END_MARK)}) && !row.querySelector('.md-fade-word')`,
    560_000,
  );
  const stream = await session.execute<{
    seconds: number;
    tokenSeconds: number;
    p99: number;
    missed: number;
    longestGap: number;
    longestTask: [string, number];
    startTick: number;
    endTick: number;
    tokenWorkShare: number;
    rows: number;
  }>(`
    const probe = window.__probe;
    probe.framing = false;
    const tokens = probe.tasks.filter((t) => t[0] === 'token');
    const from = tokens[0][1], tokensEnd = tokens[tokens.length - 1][2], to = performance.now();
    const frames = probe.frames.filter((t) => t >= from);
    const deltas = frames.slice(1).map((t, i) => t - frames[i]).sort((a, b) => a - b);
    // The reveal's render ticks: median cost over its first and last tenth.
    const span = to - from;
    const tokenWork = tokens.reduce((sum, t) => sum + t[2] - t[1], 0);
    return {
      seconds: span / 1000,
      tokenSeconds: (tokensEnd - from) / 1000,
      p99: deltas[Math.floor(deltas.length * 0.99)] || 0,
      missed: deltas.filter((d) => d > ${MISSED_MS}).length / Math.max(deltas.length, 1),
      longestGap: deltas[deltas.length - 1] || 0,
      longestTask: probe.longestTask(from),
      startTick: probe.medianCost('render-tick', from, from + span * 0.1),
      endTick: probe.medianCost('render-tick', to - span * 0.1, to),
      tokenWorkShare: tokenWork / (tokensEnd - from),
      rows: document.querySelectorAll('.message-row').length,
    };`);
  console.log(
    `streamed ${REPLY_CHARS} chars at ${TOKENS_PER_SECOND} tokens/s into a ${HISTORY}-message chat: ` +
      `tokens for ${stream.tokenSeconds.toFixed(1)} s (their handling took ${(stream.tokenWorkShare * 100).toFixed(0)}% of that time), ` +
      `fully shown after ${stream.seconds.toFixed(1)} s; ${heldRows} rows in the list when it began, ${stream.rows} at the end`,
  );
  console.log(
    `frame time while streaming: p99 ${stream.p99.toFixed(1)} ms (target <= ${FRAME_P99_TARGET_MS} ms); idle p99 ${idle.p99.toFixed(1)} ms; ratio ${(stream.p99 / Math.max(idle.p99, 0.1)).toFixed(2)}; ` +
      `frames over ${MISSED_MS} ms ${(stream.missed * 100).toFixed(1)}% (idle ${(idle.missed * 100).toFixed(1)}%)`,
  );
  console.log(
    `longest main-thread task while streaming: ${stream.longestTask[1].toFixed(1)} ms (${stream.longestTask[0]}; target <= ${LONGEST_TASK_TARGET_MS} ms); longest frame gap ${stream.longestGap.toFixed(1)} ms`,
  );
  console.log(
    `render cost per tick: start ${stream.startTick.toFixed(2)} ms, end ${stream.endTick.toFixed(2)} ms; ratio ${(stream.endTick / Math.max(stream.startTick, 0.01)).toFixed(2)} (target <= ${COST_RATIO_TARGET})`,
  );
  recordFigure({
    name: "chat streaming: frame time p99 (against idle)",
    value: stream.p99,
    unit: "ms",
    baseline: idle.p99,
    target: `<= ${FRAME_P99_TARGET_MS} ms`,
    met: stream.p99 <= FRAME_P99_TARGET_MS,
  });
  recordFigure({
    name: `chat streaming: longest main-thread task (${stream.longestTask[0]})`,
    value: stream.longestTask[1],
    unit: "ms",
    target: `<= ${LONGEST_TASK_TARGET_MS} ms`,
    met: stream.longestTask[1] <= LONGEST_TASK_TARGET_MS,
  });
  const tickRatio = stream.endTick / Math.max(stream.startTick, 0.01);
  recordFigure({
    name: "chat streaming: render cost per tick, end (against start)",
    value: stream.endTick,
    unit: "ms",
    baseline: stream.startTick,
    ratio: tickRatio,
    target: `ratio <= ${COST_RATIO_TARGET}`,
    met: tickRatio <= COST_RATIO_TARGET,
  });
}, 600_000);
