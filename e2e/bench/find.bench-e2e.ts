// Find in a 20,000-message project in the real program: the time from the last keystroke of a
// query to its hit drawn highlighted in view, for hits 2,000, 10,000 and 20,000 messages back.
// The stand-in generates the project's chat (tool cards, code, diffs, images, thinking, question
// cards), each request with a ticket word of its own; the project is shown afresh before each
// search, so every jump pages from the snapshot's newest messages.
import { afterAll, it } from "vitest";
import { createProject, launchSignedIn, openProject, sendMessage } from "../lib/chat";
import { programTree, pssMiB } from "../lib/memory";
import { recordFigure, verdict } from "../lib/pageWork";
import { type Program, stopDisplay } from "../lib/program";
import { StandIns } from "../lib/standins";
import { Keys } from "../lib/webdriver";

let standIns: StandIns | undefined;
let program: Program | undefined;
afterAll(async () => {
  await program?.quit();
  await standIns?.stop();
  stopDisplay();
});

const HISTORY = Number(process.env.BENCH_FIND_MESSAGES ?? 20_000);
const BACK = [2000, 10_000, 20_000].filter((back) => back <= HISTORY);
const TARGET_MS = 1000;
const NODES_RATIO_TARGET = 1.2;
const MEMORY_RATIO_TARGET = 1.5;
const SETTLE_MS = 3000;
/** Long enough for a jump that never shows its hit to be seen as such. */
const WAIT_MS = 20_000;

const ticketWord = (index: number) => `T${String(index).padStart(6, "0")}`;

/**
 * Installed in the page before the query is typed: the time of each key pressed in the find
 * field, the older pages that arrive, and when the hit is first drawn highlighted inside the list.
 */
const findProbe = (hitId: string) => `
  const probe = (window.__find = { lastKey: 0, shownAt: 0, pages: 0, pageMessages: 0 });
  const parse = JSON.parse;
  JSON.parse = function (text, reviver) {
    const value = parse.call(this, text, reviver);
    if (typeof text === "string" && text.startsWith('{"type":"more_messages"')) {
      probe.pages += 1;
      probe.pageMessages += value?.data?.messages?.length ?? 0;
    }
    return value;
  };
  document.addEventListener("keydown", (event) => {
    if (event.target?.getAttribute?.("aria-label") === "Find in conversation") probe.lastKey = performance.now();
  }, true);
  const list = document.querySelector("[data-testid=message-list]");
  const check = () => {
    const row = document.querySelector('.find-hit[data-message-id="${hitId}"]');
    if (row && list) {
      const box = list.getBoundingClientRect();
      const rect = row.getBoundingClientRect();
      if (rect.bottom > box.top && rect.top < box.bottom) {
        probe.shownAt = performance.now();
        return;
      }
    }
    requestAnimationFrame(check);
  };
  requestAnimationFrame(check);`;

interface FindResult {
  ms: number;
  pages: number;
  pageMessages: number;
  shown: boolean;
}

it("find in a 20,000-message project", async () => {
  standIns = await StandIns.start();
  const id = await createProject(standIns, "History");
  await standIns.engineControl(`projects/${id}/history`, { count: HISTORY });
  await createProject(standIns, "Other");
  program = await launchSignedIn(standIns);
  const session = program.session;

  /** Opens the find bar and types the ticket word of message `index`, watched by the probe. */
  const search = async (index: number) => {
    await session.execute(findProbe(`gen-${index}`));
    await session.type("textarea[aria-label=Message]", `${Keys.control}f${Keys.release}`);
    await session.waitFor(
      "return document.activeElement?.getAttribute('aria-label') === 'Find in conversation'",
    );
    await session.type("input[aria-label='Find in conversation']", ticketWord(index));
  };
  const results: [number, FindResult][] = [];
  for (const back of BACK) {
    await openProject(program, "Other");
    await openProject(program, "History");
    const index = HISTORY - back;
    await search(index);
    const shown = await session
      .waitFor("return window.__find.shownAt > 0", WAIT_MS)
      .then(() => true)
      .catch(() => false);
    const result = await session.execute<Omit<FindResult, "shown">>(
      `const p = window.__find; return { ms: p.shownAt - p.lastKey, pages: p.pages, pageMessages: p.pageMessages };`,
    );
    results.push([back, { ...result, shown }]);
    await session.type("input[aria-label='Find in conversation']", Keys.escape);
  }
  // What the deepest jump leaves behind: the page's nodes and the program's memory with the hit
  // shown, and once the reader has written from there (back at the end, keep-tail pages out).
  await openProject(program, "Other");
  await openProject(program, "History");
  const settle = () => new Promise((resolve) => setTimeout(resolve, SETTLE_MS));
  const nodes = () => session.execute<number>("return document.getElementsByTagName('*').length");
  await settle();
  const before = { nodes: await nodes(), pss: pssMiB(programTree(program.pid())) };
  await search(0);
  await session.waitFor("return window.__find.shownAt > 0", WAIT_MS);
  await settle();
  const atHit = { nodes: await nodes(), pss: pssMiB(programTree(program.pid())) };
  await session.type("input[aria-label='Find in conversation']", Keys.escape);
  await sendMessage(program, "Back to the present");
  await session.waitFor(
    "return !document.querySelector('[data-testid=drawing-sentinel]') && !!document.querySelector('[data-testid=paging-sentinel]')",
    WAIT_MS,
  );
  await settle();
  const returned = { nodes: await nodes(), pss: pssMiB(programTree(program.pid())) };

  for (const [back, result] of results) {
    const met = result.shown && result.ms <= TARGET_MS;
    console.log(
      `find a hit ${back} messages back in a ${HISTORY}-message project: ` +
        (result.shown
          ? `shown highlighted ${result.ms.toFixed(0)} ms after the last keystroke`
          : "never shown") +
        ` (target <= ${TARGET_MS} ms, ${verdict(met)}); ${result.pages} pages of ${result.pageMessages} messages in all`,
    );
    recordFigure({
      name: `find: a hit ${back} messages back shown highlighted after the last keystroke`,
      value: result.shown ? result.ms : WAIT_MS,
      unit: "ms",
      target: `<= ${TARGET_MS} ms`,
      met,
    });
  }
  const nodesRatio = atHit.nodes / before.nodes;
  const memoryRatio = atHit.pss / before.pss;
  console.log(
    `find a hit ${HISTORY} messages back, what it leaves: ${atHit.nodes} page nodes against ${before.nodes} before the jump, ` +
      `ratio ${nodesRatio.toFixed(2)} (target <= ${NODES_RATIO_TARGET}: ${verdict(nodesRatio <= NODES_RATIO_TARGET)}); ` +
      `program PSS ${atHit.pss.toFixed(1)} MiB against ${before.pss.toFixed(1)} MiB, ratio ${memoryRatio.toFixed(2)} ` +
      `(target <= ${MEMORY_RATIO_TARGET}: ${verdict(memoryRatio <= MEMORY_RATIO_TARGET)}); ` +
      `after writing from there ${returned.nodes} nodes, ${returned.pss.toFixed(1)} MiB`,
  );
  recordFigure({
    name: `find: page nodes with a hit ${HISTORY} messages back shown (against before the jump)`,
    value: atHit.nodes,
    unit: "nodes",
    baseline: before.nodes,
    target: `ratio <= ${NODES_RATIO_TARGET}`,
    met: nodesRatio <= NODES_RATIO_TARGET,
  });
  recordFigure({
    name: `find: program PSS with a hit ${HISTORY} messages back shown (against before the jump)`,
    value: atHit.pss,
    unit: "MiB",
    baseline: before.pss,
    target: `ratio <= ${MEMORY_RATIO_TARGET}`,
    met: memoryRatio <= MEMORY_RATIO_TARGET,
  });
}, 600_000);
