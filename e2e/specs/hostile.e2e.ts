// A hostile Engine: every message comes after two copies of it with one field
// broken. The real windows show every panel, tab and pane through it without
// a crash screen or a part that fails, and the chat still talks normally after.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { createProject, launchSignedIn, openProject, sendMessage } from "../lib/chat";
import { ensureDisplay, type Program, stopDisplay } from "../lib/program";
import { StandIns } from "../lib/standins";
import { eventually } from "../lib/wait";

afterAll(() => stopDisplay());

/** What went wrong in a window: its crash screen, or the parts that could not be drawn. */
const BROKEN = `return {
  crashed: !!document.querySelector('.crash-screen'),
  notes: [...document.querySelectorAll('.region-note')].map((n) => n.dataset.area),
}`;

describe("a hostile Engine", () => {
  let standIns: StandIns;
  let program: Program;
  let mainHandle = "";

  beforeAll(async () => {
    await ensureDisplay();
    standIns = await StandIns.start({ engineEnv: { SIM_PACE_MS: "5" } });
    await createProject(standIns, "Hostile");
    program = await launchSignedIn(standIns);
    mainHandle = await program.session.windowHandle();
    // The developer's work in the dock, whose panes are then shown one by one.
    await program.session.execute(
      "window.__beforeReload = true; localStorage.setItem('norb_dev_layout', 'dock'); location.reload();",
    );
    await program.session.waitFor(
      "return !window.__beforeReload && !!document.querySelector('[data-testid=main-app] .status-bar')",
      20_000,
    );
    await openProject(program, "Hostile");
  }, 60_000);

  afterAll(async () => {
    await program?.quit();
    await standIns?.stop();
  });

  const session = () => program.session;

  async function idle(): Promise<void> {
    await eventually(
      async () => {
        const status = await standIns.engineControl<{ busy_projects: string[] }>("status");
        return status.busy_projects.length === 0;
      },
      "the turn to end",
      90_000,
    );
  }

  async function expectWhole(where: string): Promise<void> {
    const broken = await session().execute<{ crashed: boolean; notes: string[] }>(BROKEN);
    expect(broken, where).toEqual({ crashed: false, notes: [] });
  }

  const click = (selector: string) =>
    session().execute(`document.querySelector(${JSON.stringify(selector)})?.click()`);

  it("leaves every panel, tab and window whole, and the chat talks normally after", async () => {
    await standIns.engineControl("hostile", { on: true, seed: 7 });
    // Every block kind, then a plan with a gate whose developer run fills the dock, then a
    // live test session.
    await standIns.engineControl("scenario", { name: "blocks" });
    await sendMessage(program, "show me everything");
    await idle();
    await expectWhole("after every block kind");

    await standIns.engineControl("scenario", { name: "gate" });
    await sendMessage(program, "build it");
    await session().waitFor("return !!document.querySelector('.gate-card__accept')", 60_000);
    await click(".gate-card__accept");
    await idle();
    await expectWhole("after the developer run");
    await session().waitFor("return !!document.querySelector('.dev-tab')", 20_000);
    for (const tab of ["code", "shell", "activity", "reasoning", "background", "questions"]) {
      await click(`.dev-tab[data-tab=${tab}]`);
      await session().waitFor(
        `return !!document.querySelector('.dev-tab.is-active[data-tab=${tab}]')`,
      );
      await expectWhole(`the dock's ${tab} pane`);
    }

    for (const mode of ["milestones", "lifecycle", "dev"]) {
      await click("[data-testid=view-mode-menu]");
      await session().waitFor(
        `return !!document.querySelector('.view-menu__entry[data-mode=${mode}]')`,
      );
      await click(`.view-menu__entry[data-mode=${mode}]`);
      await expectWhole(`the ${mode} view`);
    }
    for (const name of ["Secrets", "Config"]) {
      await session().execute(
        `[...document.querySelectorAll('.sidebar-tab')].find((t) => t.textContent.trim() === ${JSON.stringify(name)})?.click()`,
      );
      await session().waitFor(
        `return document.querySelector('.right-sidebar__content')?.dataset.tab === ${JSON.stringify(name.toLowerCase())}`,
      );
      await expectWhole(`the ${name} tab`);
    }

    await session().execute(
      "window.dispatchEvent(new KeyboardEvent('keydown', { key: 'C', ctrlKey: true, shiftKey: true }))",
    );
    await session().waitFor("return !!document.querySelector('.canvas-overlay')");
    await expectWhole("the design canvas");
    await session().execute(
      "window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }))",
    );

    await standIns.engineControl("scenario", {
      scenario: {
        steps: [
          { do: "agent_start" },
          { do: "say", text: "Two testing agents will try it now." },
          { do: "agent_done" },
          { do: "test_session", agents: 2, fps: 15, duration_ms: 4000, steps: [1] },
        ],
      },
    });
    await sendMessage(program, "test it");
    await session().waitFor(
      "return [...document.querySelectorAll('.chat-notice.testing button')].some((b) => b.textContent.includes('Watch live'))",
      60_000,
    );
    await session().execute(
      "[...document.querySelectorAll('.chat-notice.testing button')].find((b) => b.textContent.includes('Watch live')).click()",
    );
    await session().switchToWindowAt("#testlive", mainHandle);
    await session().waitFor("return !!document.querySelector('[data-testid=testlive-window]')");
    await expectWhole("the live test window");
    await session().switchToWindow(mainHandle);
    await idle();

    await session().execute(
      "[...document.querySelectorAll('.sidebar-tab')].find((b) => b.title === 'Open Versions').click()",
    );
    await session().switchToWindowAt("#versions", mainHandle);
    await session().waitFor("return !!document.querySelector('[data-testid=versions-window]')");
    await session().waitFor("return !!document.querySelector('.vt-head')", 15_000);
    await expectWhole("the versions window");
    await session().switchToWindow(mainHandle);
    await expectWhole("the main window at the end");

    // The same chat, honest again.
    await standIns.engineControl("hostile", { on: false });
    await standIns.engineControl("scenario", { name: "quick" });
    await sendMessage(program, "hello again");
    await session().waitFor(
      "return [...document.querySelectorAll('.message-row.role-assistant')].some((r) => r.textContent.includes('Got it: hello again'))",
      30_000,
    );
    await expectWhole("after the honest reply");
  }, 300_000);
});
