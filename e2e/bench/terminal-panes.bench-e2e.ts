// Terminal output through the pane's widget (parsed and drawn), against the raw
// pseudo-terminal read rate and the page-only transport in the same run, and
// keystroke echo from a key in the widget to its glyph on screen.
import { execFileSync } from "node:child_process";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { afterAll, it } from "vitest";
import { launchSignedIn, openProject } from "../lib/chat";
import { pageOnlyTerminalScript, recordFigure } from "../lib/pageWork";
import { programPath, stopDisplay } from "../lib/program";
import { engineUrl, StandIns } from "../lib/standins";
import { SHOWN_PANES, terminalScreenHelpers } from "../lib/terminalScreen";

afterAll(() => stopDisplay());

const totalBytes = Number(process.env.BENCH_TERMINAL_BYTES ?? 50_000_000);
const WIDGET_TO_PAGE_TARGET = 0.6;
const ECHO_MEDIAN_TARGET_MS = 10;
const ECHO_P99_TARGET_MS = 30;
const ROUNDS = 3;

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
  const program = await launchSignedIn(standIns, { SHELL: "/bin/sh" });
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
    }
    const echo = await program.session.executeAsync<number[]>(echoScript);
    const pageRate = median(pageRates);
    const widgetRate = median(widgetRates);
    // Differences of the page's coarse clock readings carry float noise (10.000000000002 ms):
    // rounded to the printed precision, so that the noise cannot tip a target.
    const sorted = echo.map((ms) => Math.round(ms * 100) / 100).sort((a, b) => a - b);
    const at = (q: number) =>
      sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))] ?? 0;
    console.log(
      `terminal output through the widget (${renderer} renderer): ${widgetRate.toFixed(1)} MB/s; page only ${pageRate.toFixed(1)} MB/s; raw PTY read ${rawRate.toFixed(1)} MB/s (middle of ${ROUNDS}: widget ${widgetRates.map((r) => r.toFixed(1)).join(", ")}; page ${pageRates.map((r) => r.toFixed(1)).join(", ")}); widget/page ratio ${(widgetRate / pageRate).toFixed(2)} (target ${WIDGET_TO_PAGE_TARGET.toFixed(2)})`,
    );
    console.log(
      `keystroke echo through the widget (key to glyph drawn): median ${at(0.5).toFixed(2)} ms, p99 ${at(0.99).toFixed(2)} ms (targets ${ECHO_MEDIAN_TARGET_MS} / ${ECHO_P99_TARGET_MS} ms)`,
    );
    recordFigure({
      name: "terminal output through the widget (against page only)",
      value: widgetRate,
      unit: "MB/s",
      baseline: pageRate,
      target: `ratio >= ${WIDGET_TO_PAGE_TARGET.toFixed(2)}`,
      met: widgetRate / pageRate >= WIDGET_TO_PAGE_TARGET,
    });
    recordFigure({
      name: "keystroke echo through the widget, median",
      value: at(0.5),
      unit: "ms",
      target: `<= ${ECHO_MEDIAN_TARGET_MS} ms`,
      met: at(0.5) <= ECHO_MEDIAN_TARGET_MS,
    });
    recordFigure({
      name: "keystroke echo through the widget, p99",
      value: at(0.99),
      unit: "ms",
      target: `<= ${ECHO_P99_TARGET_MS} ms`,
      met: at(0.99) <= ECHO_P99_TARGET_MS,
    });
  } finally {
    await program.quit();
    await standIns.stop();
  }
}, 300_000);
