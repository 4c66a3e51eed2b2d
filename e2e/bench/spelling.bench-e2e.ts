// Spell checking in the real program: the time from a real right-click on a misspelt word in the
// chat input to the menu with the dictionary's suggestions on screen, against the same click on
// a correctly spelt word (whose menu has no suggestions to find); and where the dictionary's
// load falls against the first drawn frame of start-up.
import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { expect, it } from "vitest";
import { createProject, launchSignedIn, openProject } from "../lib/chat";
import { median, recordFigure, verdict } from "../lib/pageWork";
import { ensureDisplay } from "../lib/program";
import { endedAfterFile } from "../lib/fileRun";
import { StandIns } from "../lib/standins";

const run = endedAfterFile();

const CLICKS = Number(process.env.BENCH_SPELLING_CLICKS ?? 20);
const MEDIAN_TARGET_MS = 100;
const MISSPELT = "recieve";
const CORRECT = "receive";
const INPUT = "textarea[aria-label=Message]";
// The marks the UI sets when it asks for the dictionary and when the dictionary is ready.
const LOAD_MARK = "norb:dictionary-load";
const LOADED_MARK = "norb:dictionary-loaded";

/** The value below which `share` of the sorted list lies (nearest rank). */
const percentile = (list: number[], share: number) =>
  [...list].sort((a, b) => a - b)[Math.max(0, Math.ceil(list.length * share) - 1)] ?? 0;

interface StartTiming {
  firstPaint: number;
  loadAsked: number | null;
  loaded: number | null;
}

interface MenuTiming {
  /** From just before xdotool starts to that frame: an upper bound, xdotool's own start in it. */
  wallMs?: number;
  /** From the right-click's event time to the first animation frame after the menu is in. */
  ms: number;
  /** The part of it before the page's handler saw the click (the display and the host). */
  deliveryMs: number;
  /** When that frame came, in ms since the epoch. */
  at: number;
  labels: string[];
  strong: number;
}

// Arms the page for one right-click: notes the click's event time, then the moment the menu's
// rows are in the document and the animation frame that draws them.
const armScript = `
  const probe = (window.__spellingProbe = { result: null });
  let clickAt = 0, seenAt = 0;
  window.addEventListener("contextmenu", (event) => {
    seenAt = performance.now();
    // The event's time is when the display reported the press; when this WebKit gives no
    // usable one, the handler's own time stands in.
    clickAt = event.timeStamp > 0 && event.timeStamp <= seenAt ? event.timeStamp : seenAt;
  }, { capture: true, once: true });
  const observer = new MutationObserver(() => {
    const rows = [...document.querySelectorAll(".shell-menu-root .shell-menu__row")];
    if (rows.length === 0 || clickAt === 0) return;
    observer.disconnect();
    requestAnimationFrame(() => {
      probe.result = {
        ms: performance.now() - clickAt,
        deliveryMs: seenAt - clickAt,
        at: performance.timeOrigin + performance.now(),
        labels: rows.map((row) => row.innerText.trim()),
        strong: rows.filter((row) => row.querySelector(".shell-menu__item--strong")).length,
      };
    });
  });
  observer.observe(document.body, { childList: true, subtree: true });`;

it("spelling suggestions on a right-click, and the dictionary's load at start-up", async () => {
  const display = await ensureDisplay();
  const xdotool = (...args: string[]) =>
    promisify(execFile)("xdotool", args, { env: { ...process.env, DISPLAY: display } });
  const standIns = (run.standIns = await StandIns.start());
  await createProject(standIns, "Spelling");
  const program = (run.program = await launchSignedIn(standIns));
  const session = program.session;

  // Start-up: the first contentful paint and the dictionary's marks, in the page's time base.
  const start = await session.executeAsync<StartTiming>(
    `const done = arguments[0];
     const mark = (name) => performance.getEntriesByName(name, "mark")[0]?.startTime ?? null;
     const report = (paint) => {
       const finish = () => {
         if (mark(${JSON.stringify(LOADED_MARK)}) === null && performance.now() < 30000)
           return setTimeout(finish, 50);
         done({ firstPaint: paint.startTime, loadAsked: mark(${JSON.stringify(LOAD_MARK)}),
                loaded: mark(${JSON.stringify(LOADED_MARK)}) });
       };
       finish();
     };
     const seen = performance.getEntriesByName("first-contentful-paint")[0];
     if (seen) report(seen);
     else new PerformanceObserver((list, observer) => {
       const paint = list.getEntriesByName("first-contentful-paint")[0];
       if (paint) { observer.disconnect(); report(paint); }
     }).observe({ type: "paint", buffered: true });`,
  );
  expect(start.loadAsked, "the UI asked for the dictionary").not.toBeNull();
  expect(start.loaded, "the dictionary loaded").not.toBeNull();
  const askedAfterPaint = (start.loadAsked ?? 0) - start.firstPaint;
  const loadMs = (start.loaded ?? 0) - (start.loadAsked ?? 0);
  console.log(
    `dictionary load asked for ${askedAfterPaint.toFixed(0)} ms after the first contentful paint ` +
      `(at ${start.firstPaint.toFixed(0)} ms; target: after it, ${verdict(askedAfterPaint > 0)}); ` +
      `ready ${loadMs.toFixed(0)} ms later, ${((start.loaded ?? 0) - start.firstPaint).toFixed(0)} ms after the first paint`,
  );
  recordFigure({
    name: "spelling: dictionary load asked for, after the first contentful paint",
    value: askedAfterPaint,
    unit: "ms",
    target: "> 0 ms",
    met: askedAfterPaint > 0,
  });
  recordFigure({
    name: "spelling: dictionary load, asked for to ready (on a worker thread)",
    value: loadMs,
    unit: "ms",
  });

  // The two words side by side in the chat input; a right-click in the middle of each.
  await openProject(program, "Spelling");
  await session.type(INPUT, `${MISSPELT} ${CORRECT}`);
  await session.waitFor(
    `return document.querySelector('${INPUT}').value === ${JSON.stringify(`${MISSPELT} ${CORRECT}`)}`,
  );
  await xdotool("windowfocus", "--sync", program.windowId());
  await session.waitFor("return document.hasFocus()");
  const points = await session.execute<Array<{ x: number; y: number }>>(
    `const field = document.querySelector('${INPUT}');
     const rect = field.getBoundingClientRect();
     const style = getComputedStyle(field);
     const context = document.createElement("canvas").getContext("2d");
     context.font = style.font;
     const width = (text) => context.measureText(text).width;
     const left = rect.left + parseFloat(style.paddingLeft) - field.scrollLeft;
     const y = Math.round(rect.top + parseFloat(style.paddingTop) + parseFloat(style.lineHeight || "16") / 2);
     return [
       { x: Math.round(left + width(${JSON.stringify(MISSPELT)}) / 2), y },
       { x: Math.round(left + width(${JSON.stringify(`${MISSPELT} `)}) + width(${JSON.stringify(CORRECT)}) / 2), y },
     ];`,
  );

  const rightClick = async (point: { x: number; y: number }): Promise<MenuTiming> => {
    await xdotool("key", "Escape");
    await session.waitFor("return !document.querySelector('.shell-menu-root')");
    await xdotool("mousemove", "--window", program.windowId(), String(point.x), String(point.y));
    await session.execute(armScript);
    const sent = Date.now();
    await xdotool("click", "3");
    const timing = await session.waitFor<MenuTiming>(
      "return window.__spellingProbe.result",
      15_000,
    );
    return { ...timing, wallMs: timing.at - sent };
  };

  // The dictionary is ready once the misspelt word's menu leads with its suggestions.
  let first: MenuTiming | undefined;
  for (let attempt = 0; attempt < 20 && first?.labels[0] !== CORRECT; attempt += 1) {
    first = await rightClick(points[0]!);
  }
  expect(first?.labels[0], "the first suggestion for the misspelt word").toBe(CORRECT);

  const misspelt: MenuTiming[] = [];
  const correct: MenuTiming[] = [];
  for (let click = 0; click < CLICKS; click += 1) {
    misspelt.push(await rightClick(points[0]!));
    correct.push(await rightClick(points[1]!));
  }
  for (const timing of misspelt) {
    expect(timing.labels[0]).toBe(CORRECT);
    expect(timing.strong).toBeGreaterThan(0);
  }
  for (const timing of correct) expect(timing.strong).toBe(0);

  const ms = (list: MenuTiming[]) => list.map((t) => t.ms);
  const misspeltMedian = median(ms(misspelt));
  const misspeltP90 = percentile(ms(misspelt), 0.9);
  const correctMedian = median(ms(correct));
  const correctP90 = percentile(ms(correct), 0.9);
  const delivery = median(misspelt.map((t) => t.deliveryMs));
  const wall = median(misspelt.map((t) => t.wallMs ?? 0));
  // Where the time goes: the host command alone, from the page to Hunspell and back.
  const suggestCall = await session.executeAsync<{ misspelt: number; correct: number }>(
    `const [words, runs, done] = arguments;
     const { invoke } = window.__norbHost;
     const timed = async (word) => {
       const times = [];
       for (let run = 0; run < runs; run += 1) {
         const started = performance.now();
         await invoke("spell_suggest", { word });
         times.push(performance.now() - started);
       }
       return times.sort((a, b) => a - b)[times.length >> 1];
     };
     (async () => done({ misspelt: await timed(words[0]), correct: await timed(words[1]) }))();`,
    [[MISSPELT, CORRECT], CLICKS],
  );
  console.log(
    `right-click to suggestions shown (${CLICKS} clicks on "${MISSPELT}"): median ${misspeltMedian.toFixed(1)} ms ` +
      `(target < ${MEDIAN_TARGET_MS} ms, ${verdict(misspeltMedian < MEDIAN_TARGET_MS)}), p90 ${misspeltP90.toFixed(1)} ms; ` +
      `a correct word's menu: median ${correctMedian.toFixed(1)} ms, p90 ${correctP90.toFixed(1)} ms; ` +
      `ratio ${(misspeltMedian / Math.max(correctMedian, 0.1)).toFixed(2)}`,
  );
  console.log(
    `right-click details: the click reached the page's handler ${delivery.toFixed(1)} ms after its event time; ` +
      `${wall.toFixed(1)} ms from starting xdotool's click (its own start included); ` +
      `the first right-click once the dictionary was ready ${(first?.ms ?? 0).toFixed(1)} ms; ` +
      `spell_suggest alone, page to host and back: ${suggestCall.misspelt.toFixed(1)} ms for "${MISSPELT}", ` +
      `${suggestCall.correct.toFixed(1)} ms for "${CORRECT}" (medians)`,
  );
  recordFigure({
    name: "spelling: right-click to suggestions shown, median (against a correct word)",
    value: misspeltMedian,
    unit: "ms",
    baseline: correctMedian,
    target: `< ${MEDIAN_TARGET_MS} ms`,
    met: misspeltMedian < MEDIAN_TARGET_MS,
  });
  recordFigure({
    name: "spelling: right-click to suggestions shown, p90 (against a correct word)",
    value: misspeltP90,
    unit: "ms",
    baseline: correctP90,
  });
}, 300_000);
