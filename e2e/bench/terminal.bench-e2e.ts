// Terminal output into the page (a shell printing 50 MB) against the raw
// pseudo-terminal read rate, and keystroke echo latency.
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { afterAll, it } from "vitest";
import { pageOnlyTerminalScript, recordFigure } from "../lib/pageWork";
import { Program, programPath, stopDisplay } from "../lib/program";

afterAll(() => stopDisplay());

const totalBytes = Number(process.env.BENCH_TERMINAL_BYTES ?? 50_000_000);

it("terminal output and echo", async () => {
  const rawRate = Number(
    execFileSync(join(programPath, "..", "norb_bench_pty"), [String(totalBytes)]).toString(),
  );
  const program = await Program.launch({ env: { SHELL: "/bin/sh" } });
  try {
    await program.session.waitFor("return !!window.__norbHost");
    const output = await program.session.executeAsync<{ ms: number; bytes: number }>(
      pageOnlyTerminalScript,
      [totalBytes],
    );
    const echo = await program.session.executeAsync<number[]>(
      `const [done] = arguments;
       const { invoke, listen } = window.__norbHost;
       const samples = [];
       let sentAt = 0, waiting = false;
       const stop = listen("terminal:data", (p) => {
         if (p.id !== "echo" || !waiting) return;
         if (!Array.from(p.data).includes(120)) return;
         waiting = false;
         samples.push(performance.now() - sentAt);
         if (samples.length === 200) { stop(); invoke("terminal_kill", { id: "echo" }); done(samples); }
         else setTimeout(type, 5);
       });
       const type = () => { waiting = true; sentAt = performance.now(); invoke("terminal_write", { id: "echo", data: "x" }); };
       invoke("terminal_spawn", { id: "echo", cols: 80, rows: 24 }).then(() => setTimeout(type, 500));`,
    );
    const pageRate = output.bytes / 1e6 / (output.ms / 1000);
    const sorted = [...echo].sort((a, b) => a - b);
    const at = (q: number) =>
      sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))] ?? 0;
    console.log(
      `terminal output into the page: ${pageRate.toFixed(1)} MB/s; raw PTY read ${rawRate.toFixed(1)} MB/s; ratio ${(pageRate / rawRate).toFixed(2)}`,
    );
    console.log(
      `keystroke echo (write to terminal:data in the page): median ${at(0.5).toFixed(2)} ms, p99 ${at(0.99).toFixed(2)} ms`,
    );
    recordFigure({
      name: "terminal output into the page (against raw PTY read)",
      value: pageRate,
      unit: "MB/s",
      baseline: rawRate,
    });
    recordFigure({ name: "keystroke echo in the page, median", value: at(0.5), unit: "ms" });
    recordFigure({ name: "keystroke echo in the page, p99", value: at(0.99), unit: "ms" });
  } finally {
    await program.quit();
  }
}, 300_000);
