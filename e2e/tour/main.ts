// `make run`'s first-run tour: starts the program (with its own Engine) under WebKitWebDriver on
// the display it is given, plays the tour, prints where its pictures went, and keeps the
// program running until Ctrl+C or until its window is closed.
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { Program, repoRoot } from "../lib/program";
import { runTour } from "../lib/tour";

const platformUrl = process.env.NORB_TOUR_PLATFORM_URL ?? "http://127.0.0.1:28991";
const outDir = join(repoRoot, "build", "screenshots");
// A data home of the tour's own, so the demo account never signs in the user's real one.
const dataHome = join(repoRoot, "build", "tour-home");
mkdirSync(dataHome, { recursive: true });

const say = (line: string) => console.log(`[tour] ${line}`);
const program = await Program.launch({ dataHome, env: { NORB_EXTERNAL_ENGINE: "" } });

let quitting = false;
async function quit(code: number): Promise<never> {
  if (!quitting) {
    quitting = true;
    await program.quit().catch(() => undefined);
  }
  process.exit(code);
}
for (const signal of ["SIGINT", "SIGTERM", "SIGHUP"] as const)
  process.on(signal, () => void quit(0));

try {
  const { screenshots, contactSheet } = await runTour(program, {
    platformUrl,
    outDir,
    projectsDir: join(dataHome, "projects"),
    log: say,
  });
  say(`done; pictures of the tour:\n${screenshots.map((path) => `  ${path}`).join("\n")}`);
  say(`all of them on one sheet: ${contactSheet}`);
  say("NORB keeps running; stop it with Ctrl+C.");
} catch (error) {
  say(`the tour stopped: ${error instanceof Error ? error.message : String(error)}`);
  say("NORB keeps running; stop it with Ctrl+C.");
}

// The window closed by hand ends the tour too.
setInterval(() => {
  try {
    program.pid();
  } catch {
    void quit(0);
  }
}, 1000);
