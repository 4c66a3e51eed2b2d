// Throughput of host events carrying bytes into the page, as terminal output
// travels: 8192-byte events, counted by a listener of the page's bridge module; and the round
// trip of a host command from the page, against fetching a small file of the app's own origin
// (the other way a page's request reaches the program and comes back).
import { afterAll, it } from "vitest";
import { recordFigure } from "../lib/pageWork";
import { Program, stopDisplay } from "../lib/program";

afterAll(() => stopDisplay());

const totalBytes = Number(process.env.BENCH_EVENT_BYTES ?? 50 * 1024 * 1024);
const TARGET_MB_PER_SECOND = 30;

it("moves byte events into the page", async () => {
  const program = await Program.launch({ env: { NORB_BENCH_MARKERS: "1" } });
  try {
    await program.session.waitFor("return !!window.__norbHost");
    const result = await program.session.executeAsync<{ ms: number; bytes: number }>(
      `const [total, done] = arguments;
       const { listen, invoke } = window.__norbHost;
       let bytes = 0;
       const started = performance.now();
       const stopData = listen("bench:data", (payload) => { bytes += payload.data.length; });
       const stopEnd = listen("bench:end", () => {
         stopData(); stopEnd();
         done({ ms: performance.now() - started, bytes });
       });
       invoke("bench_emit_bytes", { total, chunk: 8192 });`,
      [totalBytes],
    );
    const mbPerSecond = result.bytes / 1e6 / (result.ms / 1000);
    console.log(
      `host events into the page: ${(result.bytes / 1e6).toFixed(1)} MB in ${result.ms.toFixed(0)} ms = ${mbPerSecond.toFixed(1)} MB/s (target ${TARGET_MB_PER_SECOND} MB/s, ratio ${(mbPerSecond / TARGET_MB_PER_SECOND).toFixed(2)})`,
    );
    recordFigure({
      name: "host events into the page",
      value: mbPerSecond,
      unit: "MB/s",
      target: `>= ${TARGET_MB_PER_SECOND} MB/s`,
      met: mbPerSecond >= TARGET_MB_PER_SECOND,
    });
  } finally {
    await program.quit();
  }
}, 300_000);

const ROUND_TRIPS = Number(process.env.BENCH_ROUND_TRIPS ?? 500);

it("answers a host command from the page", async () => {
  const program = await Program.launch();
  try {
    await program.session.waitFor("return !!window.__norbHost");
    // The page's clock counts whole milliseconds: time the whole series, one after another.
    const result = await program.session.executeAsync<{ command: number; fetch: number }>(
      `const [count, done] = arguments;
       const { invoke } = window.__norbHost;
       const each = async (once) => {
         const started = performance.now();
         for (let i = 0; i < count; i += 1) await once();
         return (performance.now() - started) / count;
       };
       (async () => {
         const fetch = await each(() => window.fetch("/preboot.css", { cache: "no-store" }).then((r) => r.text()));
         const command = await each(() => invoke("app_version"));
         done({ command, fetch });
       })();`,
      [ROUND_TRIPS],
    );
    const { command, fetch: fetched } = result;
    console.log(
      `host command round trip (app_version, mean of ${ROUND_TRIPS} in a row): ${command.toFixed(2)} ms; ` +
        `a small file of the app's origin ${fetched.toFixed(2)} ms; ratio ${(command / fetched).toFixed(2)}`,
    );
    recordFigure({
      name: "host command round trip (against fetching a small app file)",
      value: command,
      unit: "ms",
      baseline: fetched,
    });
  } finally {
    await program.quit();
  }
}, 300_000);
