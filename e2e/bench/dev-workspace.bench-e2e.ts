// The developer's workspace under load in the real program: a developer run that writes a
// 3,000-line file while a command prints 20 MB of coloured output, with the main chat streaming
// a reply all the while, measured as the page's own work (see lib/pageWork). It runs in both
// layouts: the dock (Code tab in front, the agent terminal behind it) and the activity stream in
// the right sidebar (the file's card and the command's row with its output).
import { writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { it } from "vitest";
import { createProject, launchSignedIn, longReply, openProject, sendMessage } from "../lib/chat";
import { endedAfterFile } from "../lib/fileRun";
import { pageWorkProbes, recordFigure, verdict } from "../lib/pageWork";
import { StandIns } from "../lib/standins";

const files = endedAfterFile();

const FILE_LINES = Number(process.env.BENCH_DEV_FILE_LINES ?? 3000);
const OUTPUT_BYTES = Number(process.env.BENCH_DEV_OUTPUT_BYTES ?? 20_000_000);
const CHUNK_BYTES = Number(process.env.BENCH_DEV_CHUNK_BYTES ?? 65_536);
// One chunk of output, a slice of the file and a slice of the reply per tick: 4 MB/s of output.
const TICK_MS = 16;
const REPLY_CHARS = 40_000;
const REPLY_END_MARK = "End of the reply.";
const LONGEST_TASK_TARGET_MS = 50;
const COST_RATIO_TARGET = 1.5;
const LAYOUTS = (process.env.BENCH_DEV_LAYOUTS ?? "dock,stream").split(",") as Array<
  "dock" | "stream"
>;

interface Round {
  seconds: number;
  outputFrames: number;
  frames: number;
  longestTask: [string, number];
  startFrame: number;
  endFrame: number;
  /** The five longest tasks: kind, ms after the first output, duration. */
  top: Array<[string, number, number]>;
}

const layoutNames = { dock: "dock", stream: "activity stream" } as const;

it("developer workspace under load", async () => {
  const engine = (files.standIns = await StandIns.start());
  await createProject(engine, "Workload");
  const app = (files.program = await launchSignedIn(engine));
  const session = app.session;
  await openProject(app, "Workload");

  const useLayout = async (layout: "dock" | "stream") => {
    await session.execute(
      `window.__leaving = true; localStorage.setItem('norb_dev_layout', '${layout}'); location.reload();`,
    );
    // The new page, once its project's chat is drawn again.
    await session.waitFor(
      "return !window.__leaving && !!document.querySelector('[data-testid=right-sidebar]') && !!document.querySelector('textarea[aria-label=Message]')",
      60_000,
    );
  };

  /** One developer run of that size; resolves once the page has shown all of it. */
  const run = async (fileLines: number, outputBytes: number, request: string) => {
    await engine.engineControl("scenario", {
      scenario: {
        steps: [
          { do: "agent_start" },
          { do: "agent_start", agent: "dev" },
          { do: "dev_status", status: "dev_starting" },
          { do: "dev_status", status: "step_starting", step_number: 1, step_title: "Orders" },
          {
            do: "dev_workload",
            file_path: "src/orders/totals.ts",
            file_lines: fileLines,
            output_bytes: outputBytes,
            chunk_bytes: CHUNK_BYTES,
            command: "npm run build -- --verbose",
            reply: longReply(
              Math.round((REPLY_CHARS * outputBytes) / OUTPUT_BYTES),
              REPLY_END_MARK,
            ),
            tick_ms: TICK_MS,
          },
          { do: "agent_done", agent: "dev" },
          { do: "agent_done" },
        ],
      },
    });
    await session.execute(`${pageWorkProbes} probe.tasks = []; probe.startFrames();`);
    await sendMessage(app, request);
    // Done when both results are handled, the reply is fully revealed and a frame has drawn.
    await session.waitFor(
      `const probe = window.__probe;
       const results = probe.tasks.filter((t) => t[0] === 'tool_call_result');
       const reply = [...document.querySelectorAll('.message-row.role-assistant')].at(-1);
       return results.length >= 2 && reply?.innerText.includes(${JSON.stringify(REPLY_END_MARK)}) &&
         !reply.querySelector('.md-fade-word') &&
         probe.frames.at(-1) > results.at(-1)[2]`,
      300_000,
    );
    return session.execute<Round>(`
      const probe = window.__probe;
      probe.framing = false;
      const outputs = probe.tasks.filter((t) => t[0] === 'command_output');
      const from = outputs[0][1], last = outputs[outputs.length - 1][2];
      // The last output is drawn in the frame after it arrived.
      const frames = probe.frames.filter((t) => t >= from);
      const to = frames.find((t) => t >= last) ?? last;
      const drawn = frames.filter((t) => t <= to);
      // The cost per display frame over a span: all the page's timed work that started in it,
      // over the frames drawn in it.
      const span = to - from;
      const perFrame = (a, b) => {
        let work = 0;
        for (const [, s, e] of probe.tasks) if (s >= a && s < b) work += e - s;
        return work / Math.max(1, drawn.filter((t) => t >= a && t < b).length);
      };
      return {
        seconds: span / 1000,
        outputFrames: outputs.length,
        frames: drawn.length,
        longestTask: probe.longestTask(from, to),
        startFrame: perFrame(from, from + span * 0.1),
        endFrame: perFrame(to - span * 0.1, to),
        top: probe.tasks.filter((t) => t[1] >= from && t[1] <= to)
          .sort((a, b) => (b[2] - b[1]) - (a[2] - a[1])).slice(0, 5)
          .map((t) => [t[0], Math.round(t[1] - from), Math.round(t[2] - t[1])]),
      };`);
  };

  for (const layout of LAYOUTS) {
    await useLayout(layout);
    let round: Round;
    try {
      // A small run first, so that the measured start does not pay for the page's first use
      // of the code that draws these views.
      await run(300, 1_000_000, "Warm up the build");
      round = await run(FILE_LINES, OUTPUT_BYTES, "Build the orders module");
    } catch (error) {
      const picture = join(tmpdir(), `norb-dev-workspace-bench-${layout}.png`);
      writeFileSync(picture, app.picture());
      console.log(`the window when the ${layout} round failed: ${picture}`);
      throw error;
    }
    const name = layoutNames[layout];
    const ratio = round.endFrame / Math.max(round.startFrame, 0.01);
    console.log(
      `developer run in the ${name}: a ${FILE_LINES}-line file and ${(OUTPUT_BYTES / 1e6).toFixed(0)} MB of coloured output ` +
        `in ${round.outputFrames} chunks over ${round.seconds.toFixed(1)} s (${(OUTPUT_BYTES / 1e6 / round.seconds).toFixed(1)} MB/s), ` +
        `drawn in ${round.frames} frames while the chat streamed its reply; ` +
        `longest tasks ${round.top.map(([kind, at, ms]) => `${kind} ${ms} ms at ${at} ms`).join(", ")}`,
    );
    console.log(
      `longest main-thread task in the ${name}: ${round.longestTask[1].toFixed(1)} ms (${round.longestTask[0]}; ` +
        `target <= ${LONGEST_TASK_TARGET_MS} ms: ${verdict(round.longestTask[1] <= LONGEST_TASK_TARGET_MS)})`,
    );
    console.log(
      `render cost per frame in the ${name}: start ${round.startFrame.toFixed(2)} ms, end ${round.endFrame.toFixed(2)} ms; ` +
        `ratio ${ratio.toFixed(2)} (target <= ${COST_RATIO_TARGET}: ${verdict(ratio <= COST_RATIO_TARGET)})`,
    );
    recordFigure({
      name: `developer run in the ${name}: longest main-thread task (${round.longestTask[0]})`,
      value: round.longestTask[1],
      unit: "ms",
      target: `<= ${LONGEST_TASK_TARGET_MS} ms`,
      met: round.longestTask[1] <= LONGEST_TASK_TARGET_MS,
    });
    recordFigure({
      name: `developer run in the ${name}: render cost per frame, end (against start)`,
      value: round.endFrame,
      unit: "ms",
      baseline: round.startFrame,
      ratio,
      target: `ratio <= ${COST_RATIO_TARGET}`,
      met: ratio <= COST_RATIO_TARGET,
    });
  }
}, 900_000);
