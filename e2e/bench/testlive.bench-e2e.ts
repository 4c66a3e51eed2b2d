// The live test window under load in the real program: four testing agents stream 1280×800
// JPEG frames at 15 per second each for 20 s. Measured: the frames drawn on each tile per
// second against the frames the stand-in sent in the same span, the page's longest piece of
// work (see lib/pageWork, plus each draw to a tile and a heartbeat that sees any stall of the
// page's thread), and the memory of the web process that serves the window (PSS from /proc:
// this WebKit has no performance.memory).
import { readdirSync, readFileSync } from "node:fs";
import { it } from "vitest";
import { createProject, launchSignedIn, openProject, sendMessage } from "../lib/chat";
import { median, pageWorkProbes, recordFigure, verdict } from "../lib/pageWork";
import { endedAfterFile } from "../lib/fileRun";
import { StandIns } from "../lib/standins";

const run = endedAfterFile();

const AGENTS = 4;
const FPS = 15;
const WIDTH = 1280;
const HEIGHT = 800;
const MEASURE_MS = Number(process.env.BENCH_TESTLIVE_MS ?? 20_000);
const WARM_UP_FRAMES = 30;
const LONGEST_TASK_TARGET_MS = 50;
const MEMORY_GROWTH_TARGET = 1.1;

/** Every process under `root`, with the name its stat gives. */
function descendants(root: number): { pid: number; name: string }[] {
  const children = new Map<number, { pid: number; name: string }[]>();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const name = stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"));
      const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      children.set(parent, [...(children.get(parent) ?? []), { pid: Number(entry), name }]);
    } catch {
      // the process ended while we looked
    }
  }
  const all = [{ pid: root, name: "" }];
  for (let i = 0; i < all.length; i += 1) all.push(...(children.get(all[i]!.pid) ?? []));
  return all.slice(1);
}

const webProcesses = (root: number) =>
  descendants(root)
    .filter((p) => p.name.startsWith("WebKitWebProces"))
    .map((p) => p.pid);

function pssMiB(pid: number): number {
  const match = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"));
  return Number(match?.[1] ?? 0) / 1024;
}

const framesSent = async (engine: StandIns) =>
  (await engine.engineControl<{ test_frames_sent: number }>("status")).test_frames_sent;

// Counts and times every draw to a tile's canvas by the agent the tile shows, and keeps a
// heartbeat whose lateness is the longest the page's thread was kept from its timers.
const drawProbes = `
  if (!window.__draws) {
    const draws = (window.__draws = { byAgent: {}, stall: 0, last: performance.now() });
    const drawImage = CanvasRenderingContext2D.prototype.drawImage;
    CanvasRenderingContext2D.prototype.drawImage = function (...args) {
      const start = performance.now();
      const result = drawImage.apply(this, args);
      const tile = this.canvas.closest && this.canvas.closest('[data-agent-id]');
      if (tile) {
        const id = tile.dataset.agentId;
        draws.byAgent[id] = (draws.byAgent[id] || 0) + 1;
        window.__probe.tasks.push(['draw', start, performance.now(), id]);
      }
      return result;
    };
    const beat = () => {
      const now = performance.now();
      draws.stall = Math.max(draws.stall, now - draws.last - 10);
      draws.last = now;
      setTimeout(beat, 10);
    };
    setTimeout(beat, 10);
  }
  const draws = window.__draws;`;

it("live test window with four agents streaming", async () => {
  const engine = (run.standIns = await StandIns.start({ engineEnv: { SIM_PACE_MS: "5" } }));
  await createProject(engine, "Live");
  const app = (run.program = await launchSignedIn(engine));
  const session = app.session;
  const mainHandle = await session.windowHandle();
  await openProject(app, "Live");
  // The heartbeat's longest stall in the quiet main window first: what the machine alone costs.
  await session.execute(`window.__probe = { tasks: [] }; ${drawProbes} draws.stall = 0;`);
  await new Promise((r) => setTimeout(r, 5000));
  const idleStall = await session.execute<number>(`${drawProbes} return draws.stall;`);
  // The full picture: the stand-in streams "high" at the size the session names.
  await session.execute("localStorage.setItem('norb_testlive_quality', 'high')");
  await engine.engineControl("scenario", {
    scenario: {
      steps: [
        { do: "agent_start" },
        { do: "say", text: "Four testing agents will try it now." },
        { do: "agent_done" },
        {
          do: "test_session",
          agents: AGENTS,
          fps: FPS,
          width: WIDTH,
          height: HEIGHT,
          duration_ms: 600_000,
          steps: [1],
        },
      ],
    },
  });
  await sendMessage(app, "test it");
  await session.waitFor(
    "return document.querySelector('.chat-notice.testing')?.textContent.includes('4 testing agents are testing your app…')",
    30_000,
  );
  const before = new Set(webProcesses(app.pid()));
  await session.execute(
    "[...document.querySelectorAll('.chat-notice.testing button')].find((b) => b.textContent.includes('Watch live')).click()",
  );
  await session.switchToWindowAt("#testlive", mainHandle);
  await session.waitFor(
    `return document.querySelectorAll('[data-testid=live-tile] .tl-tile__frame').length === ${AGENTS}`,
    30_000,
  );
  // The window's own web process when it got one, else the one it shares with the main window.
  const after = webProcesses(app.pid());
  const fresh = after.filter((pid) => !before.has(pid));
  const webPid = fresh.length === 1 ? fresh[0]! : after.length === 1 ? after[0]! : 0;
  if (!webPid) throw new Error(`cannot tell the window's web process among ${after.join(", ")}`);
  const shared = fresh.length !== 1;

  await session.execute(`${pageWorkProbes} ${drawProbes}`);
  // Warm up until every tile has drawn a good number of frames, so that the first use of the
  // decode and draw paths is not measured.
  await session.waitFor(
    `const d = window.__draws.byAgent; return ${JSON.stringify(
      Array.from({ length: AGENTS }, (_, i) => `ta-${i + 1}`),
    )}.every((id) => (d[id] || 0) >= ${WARM_UP_FRAMES})`,
    60_000,
  );

  const startSent = await framesSent(engine);
  const startWall = Date.now();
  const startPage = await session.execute<number>(
    `${drawProbes} draws.byAgent = {}; draws.stall = 0; window.__probe.tasks = []; return performance.now();`,
  );
  const memory = [pssMiB(webPid)];
  while (Date.now() - startWall < MEASURE_MS) {
    await new Promise((r) => setTimeout(r, 1000));
    memory.push(pssMiB(webPid));
  }
  const page = await session.execute<{
    seconds: number;
    drawn: Record<string, number>;
    arrived: number;
    stall: number;
    longestTask: [string, number];
    longestDraw: number;
    costs: Record<string, [number, number, number]>;
  }>(`
    ${drawProbes}
    const probe = window.__probe;
    const now = performance.now();
    const from = ${startPage};
    return {
      seconds: (now - from) / 1000,
      drawn: { ...draws.byAgent },
      arrived: probe.tasks.filter((t) => t[0] === 'ta_frame' && t[1] >= from).length,
      stall: draws.stall,
      longestTask: probe.longestTask(from, now),
      longestDraw: probe.tasks.filter((t) => t[0] === 'draw').reduce((m, t) => Math.max(m, t[2] - t[1]), 0),
      // Per kind of work: how often, its median and its longest, in ms.
      costs: Object.fromEntries([...new Set(probe.tasks.map((t) => t[0]))].map((kind) => {
        const list = probe.tasks.filter((t) => t[0] === kind).map((t) => t[2] - t[1]).sort((a, b) => a - b);
        return [kind, [list.length, list[list.length >> 1], list[list.length - 1]]];
      })),
    };`);
  const sentSeconds = (Date.now() - startWall) / 1000;
  const sent = (await framesSent(engine)) - startSent;
  const sentPerAgent = sent / AGENTS / sentSeconds;
  const drawnPerAgent = Array.from(
    { length: AGENTS },
    (_, i) => (page.drawn[`ta-${i + 1}`] ?? 0) / page.seconds,
  );
  const slowest = Math.min(...drawnPerAgent);
  const shownRatio = slowest / Math.max(sentPerAgent, 0.01);
  const longest = Math.max(page.longestTask[1], page.stall);
  const longestKind =
    page.stall >= page.longestTask[1] ? "a stall of the page" : page.longestTask[0];
  // The heap comes and goes with the collector: the medians of the first and last five seconds.
  const startMemory = median(memory.slice(0, 5));
  const endMemory = median(memory.slice(-5));
  const growth = endMemory / startMemory;
  const peak = Math.max(...memory);

  console.log(
    `streamed ${AGENTS} agents × ${WIDTH}x${HEIGHT}: sent ${sentPerAgent.toFixed(1)} frames/s per agent ` +
      `(${(page.arrived / AGENTS / page.seconds).toFixed(1)} reached the page), drawn per agent ` +
      `${drawnPerAgent.map((f) => f.toFixed(1)).join(", ")} frames/s; slowest tile against sent ${shownRatio.toFixed(2)}`,
  );
  console.log(
    `longest main-thread task while streaming: ${longest.toFixed(1)} ms (${longestKind}; timed work ` +
      `${page.longestTask[1].toFixed(1)} ms ${page.longestTask[0]}, longest draw ${page.longestDraw.toFixed(1)} ms, ` +
      `longest stall ${page.stall.toFixed(1)} ms against ${idleStall.toFixed(1)} ms in a quiet window; target <= ${LONGEST_TASK_TARGET_MS} ms: ` +
      `${verdict(longest <= LONGEST_TASK_TARGET_MS)})`,
  );
  console.log(
    `memory of the window's web process${shared ? " (shared with the main window)" : ""} (PSS): ` +
      `first 5 s ${startMemory.toFixed(1)} MiB, last 5 s ${endMemory.toFixed(1)} MiB, peak ${peak.toFixed(1)} MiB; ` +
      `growth ${growth.toFixed(3)} (target <= ${MEMORY_GROWTH_TARGET}: ${verdict(growth <= MEMORY_GROWTH_TARGET)})`,
  );
  console.log(`memory samples (MiB, one a second): ${memory.map((m) => m.toFixed(0)).join(" ")}`);
  console.log(
    `work by kind (count, median ms, longest ms): ${Object.entries(page.costs)
      .map(([kind, [n, mid, top]]) => `${kind} ${n}, ${mid.toFixed(1)}, ${top.toFixed(1)}`)
      .join("; ")}`,
  );
  recordFigure({
    name: "live test: frames drawn per second, slowest tile (against frames sent per agent)",
    value: slowest,
    unit: "frames/s",
    baseline: sentPerAgent,
    ratio: shownRatio,
  });
  recordFigure({
    name: `live test: longest main-thread task (${longestKind})`,
    value: longest,
    unit: "ms",
    target: `<= ${LONGEST_TASK_TARGET_MS} ms`,
    met: longest <= LONGEST_TASK_TARGET_MS,
  });
  recordFigure({
    name: "live test: web process memory, last 5 s of 20 (against the first 5)",
    value: endMemory,
    unit: "MiB",
    baseline: startMemory,
    ratio: growth,
    target: `ratio <= ${MEMORY_GROWTH_TARGET}`,
    met: growth <= MEMORY_GROWTH_TARGET,
  });
}, 300_000);
