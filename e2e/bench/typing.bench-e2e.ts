// Typing in the composer with a 20,000-message project shown from its snapshot, in the real
// program: for each key, the time from its keydown to the end of the frame that draws the
// character (the animation frame after the input, and the task after it), against the display's
// frame interval measured idle in the same run.
import { afterAll, it } from "vitest";
import { createProject, launchSignedIn, openProject } from "../lib/chat";
import { median, recordFigure, verdict } from "../lib/pageWork";
import { type Program, stopDisplay } from "../lib/program";
import { StandIns } from "../lib/standins";

let standIns: StandIns | undefined;
let program: Program | undefined;
afterAll(async () => {
  await program?.quit();
  await standIns?.stop();
  stopDisplay();
});

const HISTORY = Number(process.env.BENCH_TYPING_MESSAGES ?? 20_000);
const KEYS = 40;
const SLACK_MS = 3;

it("typing with a long history shown", async () => {
  standIns = await StandIns.start();
  const id = await createProject(standIns, "History");
  await standIns.engineControl(`projects/${id}/history`, { count: HISTORY });
  await standIns.engineControl("snapshot-messages", { count: HISTORY });
  program = await launchSignedIn(standIns);
  await openProject(program, "History");
  const session = program.session;
  // Settled: the snapshot's rows drawn and nothing else due.
  await new Promise((resolve) => setTimeout(resolve, 1500));

  const frameMs = await session.executeAsync<number>(
    `const done = arguments[0];
     const times = [];
     const frame = (t) => { times.push(t); if (times.length < 121) requestAnimationFrame(frame); else {
       const deltas = times.slice(1).map((t, i) => t - times[i]).sort((a, b) => a - b);
       done(deltas[deltas.length >> 1]);
     } };
     requestAnimationFrame(frame);`,
  );

  await session.execute(`
    const probe = (window.__typing = { latencies: [], down: 0 });
    const field = document.querySelector("textarea[aria-label=Message]");
    field.focus();
    // The event's own time: when the key reached the page, before any handler ran.
    field.addEventListener("keydown", (event) => { probe.down = Math.min(event.timeStamp, performance.now()); }, true);
    field.addEventListener("input", () => {
      const down = probe.down;
      requestAnimationFrame(() => setTimeout(() => probe.latencies.push(performance.now() - down), 0));
    });`);
  for (let i = 0; i < KEYS; i += 1) {
    await session.keys(String.fromCharCode(97 + (i % 26)));
    await new Promise((resolve) => setTimeout(resolve, 30));
  }
  await session.waitFor(`return window.__typing.latencies.length >= ${KEYS}`, 10_000);
  const latencies = await session.execute<number[]>("return window.__typing.latencies");
  const rows = await session.execute<number>(
    "return document.querySelectorAll('.message-row').length",
  );
  const value = median(latencies);
  const target = frameMs + SLACK_MS;
  const met = value <= target;
  console.log(
    `typing with a ${HISTORY}-message project shown: key to character drawn, median ${value.toFixed(1)} ms over ${latencies.length} keys ` +
      `(target <= frame interval ${frameMs.toFixed(1)} ms + ${SLACK_MS} ms: ${verdict(met)}); longest ${Math.max(...latencies).toFixed(1)} ms; ${rows} rows drawn`,
  );
  recordFigure({
    name: `typing with a ${HISTORY}-message project shown: key to character drawn, median (against the frame interval)`,
    value,
    unit: "ms",
    baseline: frameMs,
    target: `<= frame interval + ${SLACK_MS} ms`,
    met,
  });
}, 300_000);
