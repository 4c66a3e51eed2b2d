// The planner's preview under load in the real program: a 50,000-character planner answer
// streamed at 2,000 tokens per second into the right sidebar's Planner panel while the main
// chat streams a reply of its own, measured as the page's own work (see lib/pageWork). The
// panel draws what arrived once per animation frame, so a frame's render cost is the work of
// that animation-frame callback.
import { afterAll, it } from "vitest";
import { createProject, launchSignedIn, longReply, openProject, sendMessage } from "../lib/chat";
import { pageWorkProbes, recordFigure, verdict } from "../lib/pageWork";
import { type Program, stopDisplay } from "../lib/program";
import { StandIns } from "../lib/standins";

let standIns: StandIns | undefined;
let program: Program | undefined;
afterAll(async () => {
  await program?.quit();
  await standIns?.stop();
  stopDisplay();
});

const PLANNER_CHARS = Number(process.env.BENCH_PLANNER_CHARS ?? 50_000);
const TOKENS_PER_SECOND = 2000;
// The stand-in Engine plays one step at a time, so the planner and the main chat take turns in
// slices this many tokens long, each sent at twice the rate, so each averages about the rate.
const SLICE_TOKENS = 100;
const END_MARK = "End of the plan.";
const REPLY_END_MARK = "End of the reply.";
const WARM_UP_CHARS = 5000;
const LONGEST_TASK_TARGET_MS = 50;
const COST_RATIO_TARGET = 1.5;

/** A UX plan of about `chars` characters: screens, flows and states, as the planner writes. */
function plannerAnswer(chars: number): string {
  const parts: string[] = [];
  let length = 0;
  for (let i = 1; length < chars; i += 1) {
    const part = [
      `## Screen ${i}: Orders view ${i}`,
      "",
      `The **orders view ${i}** lists the orders of one customer, newest first, with a \`status\` ` +
        "badge on each row. It opens from the side menu and keeps its filters when the user comes back.",
      "",
      "- **Header**: the customer's name, a search field and a button to add an order",
      "- **List**: date, total and status, sortable by each column",
      "- **Empty state**: a short explanation and the same add button",
      "",
      `### Flow ${i}`,
      "",
      "1. The user picks a customer in the side menu.",
      `2. The list loads; while it does, ${i % 2 ? "three placeholder rows" : "a spinner"} hold its place.`,
      "3. A click on a row opens the order's detail beside the list.",
      "",
      "Errors keep the last good list on screen and show a retry line above it.",
      "",
    ].join("\n");
    parts.push(part);
    length += part.length + 1;
  }
  return `${parts.join("\n")}\n${END_MARK}`;
}

/** The text cut into slices of `size` tokens, as the Engine cuts it (a word and its spacing). */
function slices(text: string, size: number): string[] {
  const tokens = text.match(/\S+\s*|\s+/g) ?? [];
  const list: string[] = [];
  for (let i = 0; i < tokens.length; i += size) list.push(tokens.slice(i, i + size).join(""));
  return list;
}

it("planner preview streaming beside the chat", async () => {
  const engine = (standIns = await StandIns.start());
  await createProject(engine, "Plans");
  const app = (program = await launchSignedIn(engine));
  const session = app.session;
  await openProject(app, "Plans");
  await session.execute(pageWorkProbes);

  const panel = "document.querySelector('[data-testid=preview-panel-planner]')";
  /** Streams a planner answer and a chat reply of `chars` each, and waits until the plan is in. */
  const planAndReply = async (chars: number, request: string) => {
    const plan = slices(plannerAnswer(chars), SLICE_TOKENS);
    const reply = slices(longReply(chars, REPLY_END_MARK), SLICE_TOKENS);
    const turns: object[] = [];
    for (let i = 0; i < Math.max(plan.length, reply.length); i += 1) {
      const rate = { tokens_per_second: 2 * TOKENS_PER_SECOND };
      if (i < plan.length) turns.push({ do: "say", agent: "planner", text: plan[i], ...rate });
      if (i < reply.length) turns.push({ do: "say", text: reply[i], ...rate });
    }
    await engine.engineControl("scenario", {
      scenario: {
        steps: [
          { do: "agent_start" },
          { do: "agent_start", agent: "planner" },
          { do: "planner_run", cancelable: true },
          ...turns,
          { do: "agent_done", agent: "planner" },
          { do: "agent_done" },
        ],
      },
    });
    await session.execute(`${pageWorkProbes} probe.tasks = [];`);
    await sendMessage(app, request);
    await session.waitFor(
      `const panel = ${panel};
       return panel && panel.dataset.active === 'false' &&
         panel.querySelector('.preview-panel__body').textContent.includes(${JSON.stringify(END_MARK)})`,
      300_000,
    );
  };

  // A short round first, so that the measured start does not pay for the page's first use of
  // the code that draws the panel; the measured one starts in a fresh panel on a quiet page.
  await planAndReply(WARM_UP_CHARS, "Sketch the orders screens");
  await session.waitFor(
    `const reply = [...document.querySelectorAll('.message-row.role-assistant')].at(-1);
     return !${panel} && reply?.innerText.includes(${JSON.stringify(REPLY_END_MARK)}) &&
       !reply.querySelector('.md-fade-word')`,
    120_000,
  );
  await planAndReply(PLANNER_CHARS, "Plan the orders screens");
  const stream = await session.execute<{
    seconds: number;
    plannerTokens: number;
    mainTokens: number;
    frames: number;
    longestTask: [string, number];
    startFrame: number;
    endFrame: number;
  }>(`
    const probe = window.__probe;
    const tokens = (agent) => probe.tasks.filter((t) => t[0] === 'token' && t[3] === agent);
    const planner = tokens('planner');
    const from = planner[0][1], last = planner[planner.length - 1][1];
    // The last tokens are drawn in the frame after they arrived.
    const to = probe.tasks.find((t) => t[0] === 'animation-frame' && t[1] >= last)?.[2] ?? last;
    const span = to - from;
    return {
      seconds: (last - from) / 1000,
      plannerTokens: planner.length,
      mainTokens: tokens('main').filter((t) => t[1] >= from && t[1] <= last).length,
      frames: probe.tasks.filter((t) => t[0] === 'animation-frame' && t[1] >= from && t[1] <= to).length,
      longestTask: probe.longestTask(from, to),
      startFrame: probe.medianCost('animation-frame', from, from + span * 0.1),
      endFrame: probe.medianCost('animation-frame', to - span * 0.1, to),
    };`);
  const ratio = stream.endFrame / Math.max(stream.startFrame, 0.01);
  console.log(
    `streamed a ${PLANNER_CHARS}-char planner answer into its panel: ${stream.plannerTokens} tokens in ${stream.seconds.toFixed(1)} s ` +
      `(${(stream.plannerTokens / stream.seconds).toFixed(0)} tokens/s), drawn in ${stream.frames} frames, ` +
      `while the chat streamed ${(stream.mainTokens / stream.seconds).toFixed(0)} tokens/s of its reply`,
  );
  console.log(
    `longest main-thread task while streaming: ${stream.longestTask[1].toFixed(1)} ms (${stream.longestTask[0]}; ` +
      `target <= ${LONGEST_TASK_TARGET_MS} ms: ${verdict(stream.longestTask[1] <= LONGEST_TASK_TARGET_MS)})`,
  );
  console.log(
    `render cost per frame of the planner panel: start ${stream.startFrame.toFixed(2)} ms, end ${stream.endFrame.toFixed(2)} ms; ` +
      `ratio ${ratio.toFixed(2)} (target <= ${COST_RATIO_TARGET}: ${verdict(ratio <= COST_RATIO_TARGET)})`,
  );
  recordFigure({
    name: `planner preview: longest main-thread task (${stream.longestTask[0]})`,
    value: stream.longestTask[1],
    unit: "ms",
    target: `<= ${LONGEST_TASK_TARGET_MS} ms`,
    met: stream.longestTask[1] <= LONGEST_TASK_TARGET_MS,
  });
  recordFigure({
    name: "planner preview: render cost per frame, end (against start)",
    value: stream.endFrame,
    unit: "ms",
    baseline: stream.startFrame,
    ratio,
    target: `ratio <= ${COST_RATIO_TARGET}`,
    met: ratio <= COST_RATIO_TARGET,
  });
}, 600_000);
