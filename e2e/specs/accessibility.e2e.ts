// The automated accessibility audit: axe-core in the real program's main window, in its main
// states and in both themes; any serious or critical violation fails with what and where.
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { describeViolations, seriousViolations } from "../lib/audit";
import { createProject, launchSignedIn, openProject, sendMessage } from "../lib/chat";
import { ensureDisplay, Program, stopDisplay } from "../lib/program";
import { StandIns } from "../lib/standins";

afterAll(() => stopDisplay());

// The support chats and the change summary get their own audit with their views; the rest of
// the window must be clean.
const auditedElsewhere = [".support-section", ".support-trigger", ".ds"];

describe("accessibility audit of the main window", () => {
  let standIns: StandIns;
  let program: Program | undefined;

  beforeAll(async () => {
    await ensureDisplay();
    standIns = await StandIns.start({ engineEnv: { SIM_PACE_MS: "5" } });
    await createProject(standIns, "Audit");
  });
  afterAll(async () => {
    await program?.quit();
    await standIns?.stop();
  });

  /** Audits the page as it is, then again in the other theme. */
  async function expectNoSeriousViolations(state: string): Promise<void> {
    const session = program!.session;
    const report: string[] = [];
    for (const theme of ["dark", "light"]) {
      await session.execute(`document.documentElement.dataset.theme = ${JSON.stringify(theme)}`);
      // Colours are read once every entrance, exit and theme transition has played out.
      await session.waitFor(
        "return !document.querySelector('.is-leaving, .is-exiting') && document.getAnimations().every((a) => a.playState !== 'running' || a.effect?.getComputedTiming().iterations === Infinity)",
      );
      const found = describeViolations(await seriousViolations(session, auditedElsewhere));
      if (found) report.push(`${state}, ${theme} theme:\n${found}`);
    }
    await session.execute("delete document.documentElement.dataset.theme");
    expect(report.join("\n\n")).toBe("");
  }

  it("signed out", async () => {
    program = await Program.launch({ dataHome: mkdtempSync(join(tmpdir(), "norb-e2e-")) });
    await program.session.waitFor(
      "return !!document.querySelector('[data-testid=left-sidebar]') && !document.querySelector('[data-testid=loading-screen]')",
    );
    await expectNoSeriousViolations("signed out");
    await program.quit();
    program = undefined;
  });

  it("signed in with a project open and the agent's reply shown", async () => {
    program = await launchSignedIn(standIns);
    await openProject(program, "Audit");
    await sendMessage(program, "a to-do list app for my team");
    // The demo turn ends at the request gate, after thinking, tool cards and questions.
    await program.session.waitFor(
      "return !!document.querySelector('.gate-card__accept') && !document.querySelector('.is-leaving, [role=log][aria-busy=true]')",
      40_000,
    );
    await expectNoSeriousViolations("project open with a reply");
  });

  it("with the new-project dialog open", async () => {
    await program!.session.click(".new-project");
    await program!.session.waitFor("return !!document.querySelector('[role=dialog]')");
    await expectNoSeriousViolations("new-project dialog");
  });
});
