// Terminal panes as a user meets them, all in one run: output through the pane's widget (parsed
// and drawn) against the same bytes written straight into that widget, with the page-only
// transport and the raw pseudo-terminal read rate beside it; keystroke echo from a key in the
// widget to its glyph on screen, against the display's frame interval; Ctrl+C during a flood
// to the prompt drawn; and a long flood's queues, web process memory and longest page task.
import { execFileSync } from "node:child_process";
import { mkdirSync, readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, it } from "vitest";
import { launchSignedIn, openProject } from "../lib/chat";
import { pageOnlyTerminalScript, recordFigure } from "../lib/pageWork";
import { programPath, stopDisplay } from "../lib/program";
import { engineUrl, StandIns } from "../lib/standins";
import { SHOWN_PANES, terminalScreenHelpers } from "../lib/terminalScreen";
import { until } from "../lib/wait";
import { Keys } from "../lib/webdriver";

afterAll(() => stopDisplay());

const totalBytes = Number(process.env.BENCH_TERMINAL_BYTES ?? 50_000_000);
const floodBytes = Number(process.env.BENCH_TERMINAL_FLOOD_BYTES ?? 1_000_000_000);
const WIDGET_TO_STRAIGHT_TARGET = 0.85;
const ECHO_SLACK_MS = 3;
const INTERRUPT_TARGET_MS = 150;
const INTERRUPT_TRIES = 5;
const PAGE_QUEUE_TARGET = 8 << 20;
const HOST_QUEUE_TARGET = 4 << 20;
const WEB_PROCESS_GROWTH_TARGET_MIB = 100;
const LONGEST_TASK_TARGET_MS = 50;
const ROUNDS = 3;

/** Proportional set size of the program's web processes, in MiB. */
function webProcessMiB(root: number): number {
  const children = new Map<number, number[]>();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      children.set(parent, [...(children.get(parent) ?? []), Number(entry)]);
    } catch {
      // ended while we looked
    }
  }
  const tree = [root];
  for (let i = 0; i < tree.length; i += 1) tree.push(...(children.get(tree[i] ?? 0) ?? []));
  let kiB = 0;
  for (const pid of tree) {
    try {
      if (!readFileSync(`/proc/${pid}/comm`, "utf8").startsWith("WebKitWebProces")) continue;
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
      kiB += Number(/^Pss:\s+(\d+) kB/m.exec(rollup)?.[1] ?? 0);
    } catch {
      // ended
    }
  }
  return kiB / 1024;
}

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)] ?? 0;
}

/**
 * Through the widget: from the command's start until its end mark is drawn. Each flood has a
 * mark of its own: the last one's is still on screen when the next starts, and a frame drawn
 * before the shell has cleared it would end the flood at once.
 */
const widgetScript = `${terminalScreenHelpers}
  const [total, round, done] = arguments;
  const term = paneOf(document.querySelector(${JSON.stringify(SHOWN_PANES)}));
  const mark = "BENCH-END-" + round;
  const started = performance.now();
  const drawn = term.onRender(() => {
    if (!screenOf(term).includes(mark)) return;
    drawn.dispose();
    done({ ms: performance.now() - started });
  });
  window.__norbHost.invoke("terminal_write", { id: "pane-1",
    data: "clear; head -c " + total + " /dev/zero | tr '\\\\0' a; echo; echo BENCH''-END-" + round + "\\r" });`;

/** The same bytes written straight into the pane's widget, a megabyte at a time as it takes them. */
const straightScript = `${terminalScreenHelpers}
  const [total, round, done] = arguments;
  const term = paneOf(document.querySelector(${JSON.stringify(SHOWN_PANES)}));
  const mark = "STRAIGHT-END-" + round;
  const chunk = new Uint8Array(1 << 20).fill(97);
  let written = 0;
  term.write("\\u001b[2J\\u001b[H");
  const started = performance.now();
  const next = () => {
    if (written >= total) {
      const drawn = term.onRender(() => {
        if (!screenOf(term).includes(mark)) return;
        drawn.dispose();
        done({ ms: performance.now() - started });
      });
      term.write("\\r\\n" + mark + "\\r\\n");
      return;
    }
    const n = Math.min(chunk.length, total - written);
    written += n;
    term.write(n === chunk.length ? chunk : chunk.subarray(0, n), next);
  };
  next();`;

/** The display's frame interval: the middle gap between 120 animation frames. */
const frameScript = `
  const [done] = arguments;
  const times = [];
  const frame = (now) => {
    times.push(now);
    if (times.length <= 120) { requestAnimationFrame(frame); return; }
    const gaps = times.slice(1).map((t, i) => t - times[i]).sort((a, b) => a - b);
    done(gaps[Math.floor(gaps.length / 2)]);
  };
  requestAnimationFrame(frame);`;

/**
 * Starts yes in the pane and watches for Ctrl+C: from the key (as the page sees it) to the
 * frame that shows the shell's prompt on the cursor's line again.
 */
const interruptArmScript = `${terminalScreenHelpers}
  const term = paneOf(document.querySelector(${JSON.stringify(SHOWN_PANES)}));
  const probe = { keyAt: 0, promptAt: 0 };
  window.__interruptProbe = probe;
  const onKey = (event) => {
    if (event.ctrlKey && event.key.toLowerCase() === "c" && probe.keyAt === 0) probe.keyAt = performance.now();
  };
  document.addEventListener("keydown", onKey, true);
  const drawn = term.onRender(() => {
    if (probe.keyAt === 0) return;
    const buffer = term.buffer.active;
    const line = buffer.getLine(buffer.baseY + buffer.cursorY)?.translateToString(true) ?? "";
    if (!/^[$#]\\s*$/.test(line)) return;
    probe.promptAt = performance.now();
    drawn.dispose();
    document.removeEventListener("keydown", onKey, true);
  });
  document.querySelector(".terminal-group:not([style*='none']) .xterm-helper-textarea").focus();
  window.__norbHost.invoke("terminal_write", { id: "pane-1", data: "clear; yes\\r" });`;

/**
 * A long flood through the pane: the most the page's queue held, the longest the page could not
 * start a task (timer gaps beyond their 1 ms), until its end mark is drawn.
 */
const floodScript = `${terminalScreenHelpers}
  const [total, done] = arguments;
  const term = paneOf(document.querySelector(${JSON.stringify(SHOWN_PANES)}));
  const queue = window.__norbTerminalQueues.get("pane-1");
  let pagePeak = 0, longestTask = 0, last = performance.now(), finished = false;
  const tick = () => {
    const now = performance.now();
    longestTask = Math.max(longestTask, now - last - 1);
    last = now;
    pagePeak = Math.max(pagePeak, queue.pendingBytes);
    if (!finished) setTimeout(tick, 1);
  };
  setTimeout(tick, 1);
  const started = performance.now();
  const drawn = term.onRender(() => {
    if (!screenOf(term).includes("FLOOD-END")) return;
    drawn.dispose();
    finished = true;
    done({ ms: performance.now() - started, pagePeak, longestTask });
  });
  window.__norbHost.invoke("terminal_write", { id: "pane-1",
    data: "clear; head -c " + total + " /dev/zero | tr '\\\\0' a; echo; echo FLOOD''-END\\r" });`;

/**
 * Key in the widget's input to the glyph drawn, 200 times. A person's keys are not timed to the
 * display: each key goes 20 ms after the last glyph plus a step through one frame (spread evenly
 * by the golden ratio), so the samples cover every point of the frame alike.
 */
const echoScript = `${terminalScreenHelpers}
  const [done] = arguments;
  const input = document.querySelector(".terminal-group:not([style*='none']) .xterm-helper-textarea");
  const term = paneOf(document.querySelector(${JSON.stringify(SHOWN_PANES)}));
  const count = () => (screenOf(term).match(/x/g) || []).length;
  const samples = [];
  let sentAt = 0, expected = 0;
  const drawn = term.onRender(() => {
    if (expected === 0 || count() < expected) return;
    samples.push(performance.now() - sentAt);
    expected = 0;
    if (samples.length === 200) { drawn.dispose(); done(samples); }
    else setTimeout(type, 20 + ((samples.length * 0.6180339887) % 1) * (1000 / 60));
  });
  const type = () => {
    expected = count() + 1;
    sentAt = performance.now();
    input.dispatchEvent(new InputEvent("input", { data: "x", inputType: "insertText", bubbles: true }));
  };
  input.focus();
  window.__norbHost.invoke("terminal_write", { id: "pane-1", data: "clear\\r" })
    .then(() => setTimeout(type, 500));`;

it("terminal output through the widget and keystroke echo", async () => {
  const rawRate = Number(
    execFileSync(join(programPath, "..", "norb_bench_pty"), [String(totalBytes)]).toString(),
  );
  const standIns = await StandIns.start();
  const response = await fetch(`${engineUrl}/api/projects`, {
    method: "POST",
    headers: { "content-type": "application/json" },
    body: JSON.stringify({ name: "Bench", description: "", path: "/tmp" }),
  });
  mkdirSync(((await response.json()) as { path: string }).path, { recursive: true });
  const program = await launchSignedIn(standIns, { SHELL: "/bin/sh", NORB_BENCH_MARKERS: "1" });
  try {
    await openProject(program, "Bench");
    await program.session.click(".status-bar__button[title^='Toggle terminal']");
    await program.session.waitFor(
      `${terminalScreenHelpers}
       return /[$#]\\s*$/m.test(screenOf(paneOf(document.querySelector(${JSON.stringify(SHOWN_PANES)}))));`,
      15_000,
    );
    const renderer = await program.session.execute<string>(
      `return document.querySelector(${JSON.stringify(`${SHOWN_PANES} .xterm-screen canvas`)}) ? "WebGL" : "DOM";`,
    );
    // One flood of each swings with whatever else the machine does: three of each, taken in
    // turn, and the middle rate of each kept.
    const pageRates: number[] = [];
    const widgetRates: number[] = [];
    const straightRates: number[] = [];
    for (let round = 0; round < ROUNDS; round += 1) {
      const page = await program.session.executeAsync<{ ms: number; bytes: number }>(
        pageOnlyTerminalScript,
        [totalBytes, `bench-${round}`],
      );
      pageRates.push(page.bytes / 1e6 / (page.ms / 1000));
      const widget = await program.session.executeAsync<{ ms: number }>(widgetScript, [
        totalBytes,
        round,
      ]);
      widgetRates.push(totalBytes / 1e6 / (widget.ms / 1000));
      const straight = await program.session.executeAsync<{ ms: number }>(straightScript, [
        totalBytes,
        round,
      ]);
      straightRates.push(totalBytes / 1e6 / (straight.ms / 1000));
    }
    const frameMs = await program.session.executeAsync<number>(frameScript);
    const echo = await program.session.executeAsync<number[]>(echoScript);

    const interrupts: number[] = [];
    for (let attempt = 0; attempt < INTERRUPT_TRIES; attempt += 1) {
      await program.session.execute(interruptArmScript);
      // The flood runs for a while first, as a user would let it.
      await new Promise((resolve) => setTimeout(resolve, 3000));
      await program.session.keys([Keys.control, "c"]);
      const probe = await until(async () => {
        const seen = await program.session.execute<{ keyAt: number; promptAt: number }>(
          "return window.__interruptProbe;",
        );
        return seen.promptAt > 0 ? seen : undefined;
      }, "the prompt after Ctrl+C");
      interrupts.push(probe.promptAt - probe.keyAt);
    }

    const idleMiB = webProcessMiB(program.pid());
    let peakMiB = idleMiB;
    const sampler = setInterval(() => {
      peakMiB = Math.max(peakMiB, webProcessMiB(program.pid()));
    }, 200);
    let flood: { ms: number; pagePeak: number; longestTask: number };
    try {
      flood = await program.session.executeAsync(floodScript, [floodBytes]);
    } finally {
      clearInterval(sampler);
    }
    const hostPeak =
      (await program.session.execute<number | null>(
        `return window.__norbHost.invoke("bench_terminal_backlog", { id: "pane-1" });`,
      )) ?? 0;

    const pageRate = median(pageRates);
    const widgetRate = median(widgetRates);
    const straightRate = median(straightRates);
    const interruptMs = median(interrupts);
    // Differences of the page's coarse clock readings carry float noise (10.000000000002 ms):
    // rounded to the printed precision, so that the noise cannot tip a target.
    const sorted = echo.map((ms) => Math.round(ms * 100) / 100).sort((a, b) => a - b);
    const at = (q: number) =>
      sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))] ?? 0;
    const echoMedianTarget = frameMs + ECHO_SLACK_MS;
    const echoP99Target = 2 * frameMs + ECHO_SLACK_MS;
    const mib = (bytes: number) => (bytes / (1 << 20)).toFixed(2);
    console.log(
      `terminal output through the widget (${renderer} renderer): ${widgetRate.toFixed(1)} MB/s; written straight into the widget ${straightRate.toFixed(1)} MB/s; page only ${pageRate.toFixed(1)} MB/s; raw PTY read ${rawRate.toFixed(1)} MB/s (middle of ${ROUNDS}: widget ${widgetRates.map((r) => r.toFixed(1)).join(", ")}; straight ${straightRates.map((r) => r.toFixed(1)).join(", ")}; page ${pageRates.map((r) => r.toFixed(1)).join(", ")}); widget/straight ratio ${(widgetRate / straightRate).toFixed(2)} (target ${WIDGET_TO_STRAIGHT_TARGET.toFixed(2)})`,
    );
    console.log(
      `keystroke echo through the widget (key to glyph drawn): median ${at(0.5).toFixed(2)} ms, p99 ${at(0.99).toFixed(2)} ms; frame interval ${frameMs.toFixed(2)} ms (targets ${echoMedianTarget.toFixed(2)} / ${echoP99Target.toFixed(2)} ms)`,
    );
    console.log(
      `Ctrl+C during a flood to the prompt drawn: median ${interruptMs.toFixed(1)} ms (${interrupts.map((ms) => ms.toFixed(1)).join(", ")}; target ${INTERRUPT_TARGET_MS} ms)`,
    );
    console.log(
      `a flood of ${(floodBytes / 1e9).toFixed(1)} GB through the pane in ${(flood.ms / 1000).toFixed(1)} s: most queued in the page ${mib(flood.pagePeak)} MiB (target ${mib(PAGE_QUEUE_TARGET)}), most sent and not yet acknowledged by the page, which bounds the host's queue, ${mib(hostPeak)} MiB (target ${mib(HOST_QUEUE_TARGET)}); web process ${idleMiB.toFixed(0)} MiB idle, ${peakMiB.toFixed(0)} MiB at most (+${(peakMiB - idleMiB).toFixed(0)}, target +${WEB_PROCESS_GROWTH_TARGET_MIB}); longest page task ${flood.longestTask.toFixed(1)} ms (target ${LONGEST_TASK_TARGET_MS})`,
    );
    recordFigure({
      name: "terminal output through the widget (against written straight into it)",
      value: widgetRate,
      unit: "MB/s",
      baseline: straightRate,
      target: `ratio >= ${WIDGET_TO_STRAIGHT_TARGET.toFixed(2)}`,
      met: widgetRate / straightRate >= WIDGET_TO_STRAIGHT_TARGET,
    });
    recordFigure({
      name: "terminal output into the page only (against raw PTY read)",
      value: pageRate,
      unit: "MB/s",
      baseline: rawRate,
    });
    recordFigure({
      name: "keystroke echo through the widget, median",
      value: at(0.5),
      unit: "ms",
      target: `<= frame ${frameMs.toFixed(2)} + ${ECHO_SLACK_MS} ms`,
      met: at(0.5) <= echoMedianTarget,
    });
    recordFigure({
      name: "keystroke echo through the widget, p99",
      value: at(0.99),
      unit: "ms",
      target: `<= 2 frames + ${ECHO_SLACK_MS} ms`,
      met: at(0.99) <= echoP99Target,
    });
    recordFigure({
      name: "Ctrl+C during a flood to the prompt drawn, median",
      value: interruptMs,
      unit: "ms",
      target: `<= ${INTERRUPT_TARGET_MS} ms`,
      met: interruptMs <= INTERRUPT_TARGET_MS,
    });
    recordFigure({
      name: "terminal flood: most queued in the page",
      value: flood.pagePeak / (1 << 20),
      unit: "MiB",
      target: `<= ${mib(PAGE_QUEUE_TARGET)} MiB`,
      met: flood.pagePeak <= PAGE_QUEUE_TARGET,
    });
    recordFigure({
      name: "terminal flood: most unacknowledged (bounds the host's queue)",
      value: hostPeak / (1 << 20),
      unit: "MiB",
      target: `<= ${mib(HOST_QUEUE_TARGET)} MiB`,
      met: hostPeak <= HOST_QUEUE_TARGET,
    });
    recordFigure({
      name: "terminal flood: web process memory above idle",
      value: peakMiB - idleMiB,
      unit: "MiB",
      target: `<= ${WEB_PROCESS_GROWTH_TARGET_MIB} MiB`,
      met: peakMiB - idleMiB <= WEB_PROCESS_GROWTH_TARGET_MIB,
    });
    recordFigure({
      name: "terminal flood: longest page task",
      value: flood.longestTask,
      unit: "ms",
      target: `<= ${LONGEST_TASK_TARGET_MS} ms`,
      met: flood.longestTask <= LONGEST_TASK_TARGET_MS,
    });
  } finally {
    await program.quit();
    await standIns.stop();
  }
}, 900_000);
