// Flows that reach the program's own side, in the real program against the stand-in Engine's
// own scenarios: the agent reads the user's real terminal through the main window, and a new
// version is downloaded into the updates folder until the title bar says it is ready.
import { existsSync, mkdirSync, statSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { launchSignedIn, openProject, sendMessage } from "../lib/chat";
import { ensureDisplay, type Program, stopDisplay } from "../lib/program";
import { engineUrl, StandIns } from "../lib/standins";
import { SHOWN_PANES, terminalScreenHelpers } from "../lib/terminalScreen";
import { until } from "../lib/wait";

afterAll(() => stopDisplay());

const TERMINAL_BUTTON = ".status-bar__button[title^='Toggle terminal']";
const VISIBLE_INPUT = ".terminal-group:not([style*='none']) .xterm-helper-textarea";
/** The text on screen of the first shown pane. */
const FIRST_SCREEN = `${terminalScreenHelpers}
  return [...document.querySelectorAll(${JSON.stringify(SHOWN_PANES)})].map((e) => screenOf(paneOf(e)))[0] ?? "";`;
const text = (selector: string) =>
  `(document.querySelector(${JSON.stringify(selector)})?.innerText ?? "")`;
const list = text(".message-list-content");

describe("host flows", () => {
  let standIns: StandIns;
  let program: Program;

  beforeAll(async () => {
    await ensureDisplay();
    standIns = await StandIns.start({ engineEnv: { SIM_PACE_MS: "20" } });
    const response = await fetch(`${engineUrl}/api/projects`, {
      method: "POST",
      headers: { "content-type": "application/json" },
      body: JSON.stringify({ name: "Shells", description: "", path: standIns.engineDataDir }),
    });
    const project = (await response.json()) as { path: string };
    // The shells start in the project's folder, which must exist.
    mkdirSync(project.path, { recursive: true });
    program = await launchSignedIn(standIns, { SHELL: "/bin/sh" });
    await openProject(program, "Shells");
  });
  afterAll(async () => {
    await program?.quit();
    await standIns?.stop();
  });

  const waitFor = <T>(script: string, timeoutMs = 20_000) =>
    program.session.waitFor<T>(script, timeoutMs);

  it("the agent reads the last command of the user's terminal and says what it was", async () => {
    await program.session.click(TERMINAL_BUTTON);
    await waitFor(`return !!document.querySelector(${JSON.stringify(VISIBLE_INPUT)})`);
    const screenShows = (pattern: RegExp) =>
      until(async () => {
        const screen = await program.session.execute<string>(FIRST_SCREEN);
        return pattern.test(screen) ? true : undefined;
      }, `the terminal to show ${pattern}`);
    await screenShows(/[$#]\s*$/m);
    await program.session.type(VISIBLE_INPUT, "echo booked\uE007");
    await screenShows(/^booked\s*$/m);

    await standIns.engineControl("scenario", { name: "terminal" });
    await sendMessage(program, "Is my server up?");
    await waitFor(`return ${list}.includes("your last command was echo booked")`);
  });

  it("downloads a new version into the updates folder until the title bar says it is ready", async () => {
    await standIns.engineControl("scenario", { name: "update" });
    await sendMessage(program, "Anything new?");
    await waitFor(`return ${list}.includes("A new version of NORB is out")`);
    await waitFor("return !!document.querySelector('button[aria-label=\"Update ready\"]')");
    const installer = join(standIns.engineDataDir, "updates", "Norb-Setup-99.0.0.exe");
    expect(existsSync(installer)).toBe(true);
    expect(statSync(installer).size).toBe(3145728);
    // The popover opens by itself once, naming the version.
    await waitFor(`return document.body.innerText.includes("NORB v99.0.0 has been downloaded.")`);
    expect(await program.session.execute<string>("return document.body.innerText")).toContain(
      "Restart the app to update.",
    );
  });
});
