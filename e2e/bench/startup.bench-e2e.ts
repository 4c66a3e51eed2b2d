// Where start-up time goes, from the page's own navigation and paint timing and the program's
// process start: host and WebKit process start until navigation, the page's response, the UI's
// module script (fetched, parsed and run before DOMContentLoaded), and the first render until
// the first contentful paint. The program runs under the driver here, which starts it itself.
import { readFileSync } from "node:fs";
import { afterAll, it } from "vitest";
import { median, recordFigure } from "../lib/pageWork";
import { Program, stopDisplay } from "../lib/program";

afterAll(() => stopDisplay());

const RUNS = Number(process.env.BENCH_RUNS ?? 5);
const CLOCK_TICKS_PER_SECOND = 100;

/** When the process started, in the page's time base (ms since the epoch). */
function processStartMs(pid: number): number {
  const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
  const startTicks = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[19]);
  const uptimeSeconds = Number(readFileSync("/proc/uptime", "utf8").split(" ")[0]);
  return Date.now() - (uptimeSeconds - startTicks / CLOCK_TICKS_PER_SECOND) * 1000;
}

interface PageTiming {
  timeOrigin: number;
  responseEnd: number;
  domContentLoaded: number;
  firstContentfulPaint: number;
}

it("start-up breakdown", async () => {
  const runs: Array<PageTiming & { processStart: number }> = [];
  for (let run = 0; run < RUNS; run += 1) {
    const program = await Program.launch();
    try {
      const processStart = processStartMs(program.pid());
      const timing = await program.session.executeAsync<PageTiming>(
        `const done = arguments[0];
         const report = (paint) => {
           const nav = performance.getEntriesByType('navigation')[0];
           done({ timeOrigin: performance.timeOrigin, responseEnd: nav.responseEnd,
                  domContentLoaded: nav.domContentLoadedEventStart,
                  firstContentfulPaint: paint.startTime });
         };
         const seen = performance.getEntriesByName('first-contentful-paint')[0];
         if (seen) report(seen);
         else new PerformanceObserver((list, observer) => {
           const paint = list.getEntriesByName('first-contentful-paint')[0];
           if (paint) { observer.disconnect(); report(paint); }
         }).observe({ type: 'paint', buffered: true });`,
      );
      runs.push({ ...timing, processStart });
    } finally {
      await program.quit();
    }
  }
  const toNavigation = median(runs.map((r) => r.timeOrigin - r.processStart));
  const response = median(runs.map((r) => r.responseEnd));
  const script = median(runs.map((r) => r.domContentLoaded - r.responseEnd));
  const render = median(runs.map((r) => r.firstContentfulPaint - r.domContentLoaded));
  const firstFrame = median(
    runs.map((r) => r.timeOrigin - r.processStart + r.firstContentfulPaint),
  );
  console.log(
    `start-up breakdown (median of ${RUNS} runs under the driver): process start to navigation ${toNavigation.toFixed(0)} ms, ` +
      `page response ${response.toFixed(0)} ms, UI script fetched, parsed and run ${script.toFixed(0)} ms, ` +
      `first render to first contentful paint ${render.toFixed(0)} ms`,
  );
  console.log(`start-up to the first drawn frame: ${firstFrame.toFixed(0)} ms after process start`);
  recordFigure({
    name: "start-up to the first drawn frame (first contentful paint)",
    value: firstFrame,
    unit: "ms",
  });
}, 300_000);
