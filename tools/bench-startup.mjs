// Start-up time (process start to the page's first UI script) and memory (PSS
// summed over the program and its WebKit processes, after load), for the
// program and for a bare WebKitGTK window on a blank page, in the same run.
import { spawn } from "node:child_process";
import { appendFileSync, readFileSync, readdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

const [program, bare, runsArg] = process.argv.slice(2);
const runs = Number(runsArg ?? 5);
const settleMs = 3000;

function descendants(root) {
  const children = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      children.set(parent, [...(children.get(parent) ?? []), Number(entry)]);
    } catch {
      // the process ended while we looked
    }
  }
  const all = [root];
  for (let i = 0; i < all.length; i += 1) all.push(...(children.get(all[i]) ?? []));
  return all;
}

function pssKiB(pids) {
  let total = 0;
  for (const pid of pids) {
    try {
      const match = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"));
      total += Number(match?.[1] ?? 0);
    } catch {
      // ended
    }
  }
  return total;
}

const MARKS = ["first-script", "first-paint"];
// The program's own first frame, drawn by the UI over the page's copy of it (the bare window has
// no such step): reported, not compared.
const PROGRAM_MARKS = [...MARKS, "ui-frame"];

function measure(binary) {
  return new Promise((resolve, reject) => {
    const dataHome = mkdtempSync(join(tmpdir(), "norb-bench-"));
    const started = process.hrtime.bigint();
    const child = spawn(binary, [], {
      stdio: ["ignore", "ignore", "pipe"],
      env: { ...process.env, NORB_BENCH_MARKERS: "1", NORB_EXTERNAL_ENGINE: "1", XDG_DATA_HOME: dataHome },
    });
    const marks = {};
    let buffer = "";
    let printed = "";
    const timeout = setTimeout(() => {
      child.kill("SIGKILL");
      reject(
        new Error(
          `${binary}: missing start-up markers (saw ${Object.keys(marks).join(", ") || "none"}); it printed:\n${printed.slice(-4000)}`,
        ),
      );
    }, 30000);
    child.stderr.on("data", (chunk) => {
      printed += chunk;
      buffer += chunk;
      const lines = buffer.split("\n");
      buffer = lines.pop();
      const now = Number(process.hrtime.bigint() - started) / 1e6;
      for (const line of lines) {
        if (PROGRAM_MARKS.includes(line.trim()) && marks[line.trim()] === undefined) marks[line.trim()] = now;
      }
      const expected = binary === program ? PROGRAM_MARKS : MARKS;
      if (marks.settling || !expected.every((name) => marks[name] !== undefined)) return;
      marks.settling = true;
      setTimeout(() => {
        const pss = pssKiB(descendants(child.pid));
        clearTimeout(timeout);
        child.kill("SIGTERM");
        child.once("exit", () => {
          // WebKit's helper processes can still be writing their caches for a moment; a
          // temporary folder left behind is harmless.
          try {
            rmSync(dataHome, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
          } catch (error) {
            console.warn(`left ${dataHome}: ${error.code ?? error}`);
          }
          resolve({
            firstScriptMs: marks["first-script"],
            firstPaintMs: marks["first-paint"],
            uiFrameMs: marks["ui-frame"],
            pssMiB: pss / 1024,
          });
        });
      }, settleMs);
    });
  });
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};

const results = { program: [], bare: [] };
for (let i = 0; i < runs; i += 1) {
  // Alternate so drift in machine load hits both alike.
  results.bare.push(await measure(bare));
  results.program.push(await measure(program));
}
const summary = (list) => ({
  startMs: median(list.map((r) => r.firstScriptMs)),
  paintMs: median(list.map((r) => r.firstPaintMs)),
  uiFrameMs: median(list.map((r) => r.uiFrameMs ?? 0)),
  pssMiB: median(list.map((r) => r.pssMiB)),
});
const p = summary(results.program);
const b = summary(results.bare);
console.log(`start-up to first UI script: program ${p.startMs.toFixed(0)} ms, bare window ${b.startMs.toFixed(0)} ms, ratio ${(p.startMs / b.startMs).toFixed(2)}`);
console.log(`start-up to first drawn frame: program ${p.paintMs.toFixed(0)} ms, bare window ${b.paintMs.toFixed(0)} ms, ratio ${(p.paintMs / b.paintMs).toFixed(2)}`);
console.log(`the UI's own first frame drawn: program ${p.uiFrameMs.toFixed(0)} ms`);
console.log(`memory after load (PSS):     program ${p.pssMiB.toFixed(1)} MiB, bare window ${b.pssMiB.toFixed(1)} MiB, ratio ${(p.pssMiB / b.pssMiB).toFixed(2)}`);

// JSON lines for the benchmark run's report, when it collects them.
if (process.env.NORB_BENCH_OUT) {
  const figures = [
    { name: "start-up to first UI script (against a bare window)", value: p.startMs, unit: "ms", baseline: b.startMs, limit: 1.2 },
    { name: "start-up to first drawn frame (against a bare window's first paint)", value: p.paintMs, unit: "ms", baseline: b.paintMs, limit: 1.3 },
    { name: "memory after load, PSS (against a bare window)", value: p.pssMiB, unit: "MiB", baseline: b.pssMiB, limit: null },
  ];
  for (const { limit, ...f } of figures) {
    const ratio = f.value / f.baseline;
    const line = {
      ...f,
      ratio,
      target: limit === null ? null : `ratio <= ${limit.toFixed(2)}`,
      met: limit === null ? null : ratio <= limit,
    };
    appendFileSync(process.env.NORB_BENCH_OUT, `${JSON.stringify(line)}\n`);
  }
}
