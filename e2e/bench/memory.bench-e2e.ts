// Memory of the program with a long project on screen: PSS summed over the program and its WebKit
// processes (the Engine, an outside service, left out) once a 2,000-message project has been
// shown and has settled, against a bare WebKitGTK window after its load, in the same run.
import { spawn } from "node:child_process";
import { join } from "node:path";
import { it } from "vitest";
import { createProject, launchSignedIn, openProject, workHistory } from "../lib/chat";
import { median, recordFigure, verdict } from "../lib/pageWork";
import { ensureDisplay, repoRoot } from "../lib/program";
import { endedAfterFile } from "../lib/fileRun";
import { StandIns } from "../lib/standins";
import { programTree, pssMiB } from "../lib/memory";

const run = endedAfterFile();

const HISTORY = Number(process.env.BENCH_CHAT_MESSAGES ?? 2000);
const RUNS = Number(process.env.BENCH_RUNS ?? 3);
const SETTLE_MS = 3000;
const RATIO_TARGET = 1.5;
const bareWindow = join(repoRoot, "build", "host", "norb_bench_bare");

const settle = () => new Promise((resolve) => setTimeout(resolve, SETTLE_MS));

/** The bare window's memory after its page has drawn and settled. */
async function bareWindowMiB(): Promise<number> {
  const child = spawn(bareWindow, [], {
    stdio: ["ignore", "ignore", "pipe"],
    env: { ...process.env, DISPLAY: await ensureDisplay() },
  });
  try {
    await new Promise<void>((resolve, reject) => {
      let seen = "";
      const timer = setTimeout(() => reject(new Error("the bare window never painted")), 30_000);
      child.stderr.on("data", (chunk: Buffer) => {
        seen += chunk.toString();
        if (seen.includes("first-paint")) {
          clearTimeout(timer);
          resolve();
        }
      });
    });
    await settle();
    return pssMiB(programTree(child.pid!));
  } finally {
    child.kill("SIGTERM");
  }
}

it("memory with a long project shown", async () => {
  const standIns = (run.standIns = await StandIns.start());
  await createProject(standIns, "Large", workHistory(HISTORY));
  const programRuns: number[] = [];
  const bareRuns: number[] = [];
  for (let round = 0; round < RUNS; round += 1) {
    bareRuns.push(await bareWindowMiB());
    const program = (run.program = await launchSignedIn(standIns));
    await openProject(program, "Large");
    await program.session.waitFor("return document.querySelectorAll('.message-row').length > 0");
    await settle();
    programRuns.push(pssMiB(programTree(program.pid())));
    await program.quit();
    run.program = undefined;
  }
  const value = median(programRuns);
  const baseline = median(bareRuns);
  const ratio = value / baseline;
  console.log(
    `memory with a ${HISTORY}-message project shown (PSS, median of ${RUNS}): program ${value.toFixed(1)} MiB, ` +
      `bare window ${baseline.toFixed(1)} MiB, ratio ${ratio.toFixed(2)} (target <= ${RATIO_TARGET}: ${verdict(ratio <= RATIO_TARGET)})`,
  );
  recordFigure({
    name: `memory with a ${HISTORY}-message project shown, PSS (against a bare window)`,
    value,
    unit: "MiB",
    baseline,
    target: `ratio <= ${RATIO_TARGET}`,
    met: ratio <= RATIO_TARGET,
  });
}, 600_000);
