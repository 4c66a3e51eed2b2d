// The page's own work in the real program, for benchmarks. WebKitGTK has no long-task entries,
// so the probes time the work where it happens: each Engine frame from its parse to the end of
// its microtasks, each reveal render tick (the chat's and the developer's code), the snapshot's
// delayed apply and each animation-frame callback (with the style and layout they cause), and the
// frames from requestAnimationFrame.
import { appendFileSync } from "node:fs";

/**
 * A script that installs the probes once per page and leaves them in `probe`.
 * `probe.tasks` collects [kind, start, end, agent] of timed work: Engine frames by their type
 * (with the agent they name), "render-tick", "code-reveal", "snapshot-apply" and "animation-frame";
 * `probe.frames` the frame times once `probe.startFrames()` ran, until `probe.framing` is false.
 * `probe.longestTask(from, to)` is the longest [kind, ms] started in that span and
 * `probe.medianCost(kind, from, to)` the median duration of that kind's work started in it.
 */
export const pageWorkProbes = `
  if (!window.__probe) {
    const probe = (window.__probe = { tasks: [], frames: [], framing: false });
    // The end of a piece of work: after the microtasks it queued (React's commit among them),
    // and when asked, after the style and layout it left for the next frame.
    const settle = (layout, done) =>
      queueMicrotask(() => queueMicrotask(() => queueMicrotask(() => {
        if (layout) void document.body.offsetHeight;
        done(performance.now());
      })));
    const parse = JSON.parse;
    // A slice shares the message's whole text: kept in probe.tasks it would keep every message
    // (a picture frame is tens of kB) alive. One kept slice per distinct name is enough.
    const names = new Map();
    const intern = (name) => {
      const known = names.get(name);
      if (known !== undefined) return known;
      names.set(name, name);
      return name;
    };
    JSON.parse = function (text, reviver) {
      if (typeof text === "string" && text.startsWith('{"type":"')) {
        const start = performance.now();
        const typeEnd = text.indexOf('"', 9);
        const kind = intern(text.slice(9, typeEnd));
        const agent = text.startsWith('","agent":"', typeEnd)
          ? intern(text.slice(typeEnd + 11, text.indexOf('"', typeEnd + 11)))
          : "";
        settle(kind === "project_state", (end) => probe.tasks.push([kind, start, end, agent]));
      }
      return parse.call(this, text, reviver);
    };
    const timed = (original, kindByDelay) => function (callback, delay, ...rest) {
      const kind = kindByDelay[delay];
      if (!kind || typeof callback !== "function") return original.call(window, callback, delay, ...rest);
      return original.call(window, (...args) => {
        const start = performance.now();
        callback(...args);
        settle(true, (end) => probe.tasks.push([kind, start, end, ""]));
      }, delay, ...rest);
    };
    window.setInterval = timed(window.setInterval, { 60: "render-tick", 12: "code-reveal" });
    window.setTimeout = timed(window.setTimeout, { 71: "snapshot-apply" });
    const requestFrame = window.requestAnimationFrame.bind(window);
    window.requestAnimationFrame = (callback) => requestFrame((time) => {
      const start = performance.now();
      callback(time);
      settle(true, (end) => probe.tasks.push(["animation-frame", start, end, ""]));
    });
    probe.startFrames = () => {
      probe.frames = [];
      probe.framing = true;
      const frame = (t) => { probe.frames.push(t); if (probe.framing) requestFrame(frame); };
      requestFrame(frame);
    };
    probe.longestTask = (from, to = Infinity) => {
      let longest = ["", 0];
      for (const [kind, start, end] of probe.tasks)
        if (start >= from && start <= to && end - start > longest[1]) longest = [kind, end - start];
      return longest;
    };
    probe.medianCost = (kind, from, to) =>
      probe.tasks.filter((t) => t[0] === kind && t[1] >= from && t[1] <= to)
        .map((t) => t[2] - t[1]).sort((x, y) => x - y)
        .find((_, i, all) => i === all.length >> 1) || 0;
  }
  const probe = window.__probe;`;

export const median = (list: number[]) => [...list].sort((a, b) => a - b)[list.length >> 1] ?? 0;

/** How a figure compares with its target, for the benchmark's report line. */
export const verdict = (met: boolean) => (met ? "met" : "not met");

/** One figure of a benchmark run, for the run's report table and build/bench.json. */
export interface Figure {
  name: string;
  value: number;
  unit: string;
  /** The same measure of a reference in the same run (a bare window, an idle page, …). */
  baseline?: number;
  /** value / baseline unless the bench states its own. */
  ratio?: number;
  /** As the bench states it, e.g. "<= 16.7 ms" or "ratio <= 1.5". */
  target?: string;
  met?: boolean;
}

/** Appends the figure as a JSON line to the file named by NORB_BENCH_OUT, when it is set. */
export function recordFigure(figure: Figure): void {
  const out = process.env.NORB_BENCH_OUT;
  if (!out) return;
  const { name, value, unit, baseline, target, met } = figure;
  const ratio = figure.ratio ?? (baseline ? value / baseline : undefined);
  const line = { name, value, unit, baseline, ratio, target, met };
  appendFileSync(out, `${JSON.stringify(line, (_key, v) => (v === undefined ? null : v))}\n`);
}

/**
 * Runs a shell printing `total` bytes and counts them as host events reach the page, without
 * drawing them; calls back with the time and bytes. A second argument names the terminal
 * ("bench" unless given), for runs one after another.
 */
export const pageOnlyTerminalScript = `
  const [total, ...rest] = arguments;
  const done = rest.pop();
  const id = rest[0] ?? "bench";
  const { invoke, listen } = window.__norbHost;
  let bytes = 0, started = 0;
  // Counted bytes are acknowledged as a pane does, or the host stops the shell.
  let unacknowledged = 0;
  const stopData = listen("terminal:data", (p) => {
    if (p.id !== id) return;
    bytes += p.data.length;
    unacknowledged += p.data.length;
    if (unacknowledged >= 65536) {
      invoke("terminal_ack", { id, bytes: unacknowledged });
      unacknowledged = 0;
    }
  });
  const stopExit = listen("terminal:exit", (p) => {
    if (p.id !== id) return;
    stopData(); stopExit();
    done({ ms: performance.now() - started, bytes });
  });
  invoke("terminal_spawn", { id, cols: 120, rows: 40 }).then(() => {
    started = performance.now();
    invoke("terminal_write", { id,
      data: "head -c " + total + " /dev/zero | tr '\\\\0' a; exit\\n" });
  });`;
