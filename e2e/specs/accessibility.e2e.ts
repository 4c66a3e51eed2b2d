// The automated accessibility audit: axe-core in the real program's windows (the main window in
// its main states and dialogs, the versions and live test windows), in both themes; any serious
// or critical violation fails with what and where.
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { describeViolations, seriousViolations } from "../lib/audit";
import { createProject, launchSignedIn, openProject, sendMessage } from "../lib/chat";
import { ensureDisplay, openDeepLink, Program, stopDisplay } from "../lib/program";
import { StandIns } from "../lib/standins";
import { eventually } from "../lib/wait";

afterAll(() => stopDisplay());

describe("accessibility audit of the program's windows", () => {
  let standIns: StandIns;
  let program: Program | undefined;

  beforeAll(async () => {
    await ensureDisplay();
    standIns = await StandIns.start({ engineEnv: { SIM_PACE_MS: "5" } });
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
      // Colours are read once every entrance, exit and theme transition running now has played
      // out. Animations that start later do not count: in the live test window the pointers
      // glide and click all the time.
      await session.waitFor("return !document.querySelector('.is-leaving, .is-exiting')");
      await session.executeAsync(
        `const [done] = arguments;
         const running = document.getAnimations().filter((a) =>
           a.playState === "running" && a.effect?.getComputedTiming().iterations !== Infinity);
         Promise.all(running.map((a) => a.finished.catch(() => undefined))).then(() => done(true));`,
      );
      // A transition that starts while the colours are read (the live test window's caption
      // fades in and out as the agents talk) would be read half-way: it jumps to its end instead.
      await session.execute(
        `const settled = new CSSStyleSheet();
         settled.replaceSync("*, *::before, *::after { transition: none !important; }");
         window.__auditSettled = settled;
         document.adoptedStyleSheets = [...document.adoptedStyleSheets, settled];`,
      );
      const violations = await seriousViolations(session);
      await session.execute(
        "document.adoptedStyleSheets = document.adoptedStyleSheets.filter((sheet) => sheet !== window.__auditSettled);",
      );
      const found = describeViolations(violations);
      if (found) report.push(`${state}, ${theme} theme:\n${found}`);
    }
    await session.execute("delete document.documentElement.dataset.theme");
    // The findings head the failure's first line: a run's summary shows only that line.
    const firstLines = report.map((entry) => entry.split("\n").slice(0, 2).join(" "));
    expect(report.join("\n\n"), firstLines.join(" | ")).toBe("");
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

  it("signed in with no projects yet", async () => {
    program = await launchSignedIn(standIns);
    await program.session.waitFor(
      "return document.querySelector('.project-list__empty')?.textContent === 'No projects yet.' && !document.querySelector('[data-testid=loading-screen]')",
    );
    await expectNoSeriousViolations("no projects yet");
    await program.quit();
    program = undefined;
  });

  it("signed in with a project open and the agent's reply shown", async () => {
    await createProject(standIns, "Audit");
    // The name the stand-in platform's failed deployment points its fix link at.
    await createProject(standIns, "Demo");
    program = await launchSignedIn(standIns);
    await openProject(program, "Audit");
    await sendMessage(program, "a to-do list app for my team");
    // The demo turn ends at the request gate, after thinking, tool cards and questions.
    await program.session.waitFor(
      "return !!document.querySelector('.gate-card__accept') && !document.querySelector('.is-leaving, [role=log][aria-busy=true]')",
      40_000,
    );
    // The research preview stays up a few seconds after the research and then fades: audited
    // while fading, its label reads as faint as it is at that moment.
    await program.session.waitFor("return !document.querySelector('.preview-panel')", 15_000);
    await expectNoSeriousViolations("project open with a reply");
  });

  it("with the new-project dialog open", async () => {
    await program!.session.click(".new-project");
    await program!.session.waitFor("return !!document.querySelector('[role=dialog]')");
    await expectNoSeriousViolations("new-project dialog");
    await pressButton("[role=dialog]", "Cancel");
    await program!.session.waitFor("return !document.querySelector('[role=dialog]')");
  });

  /** Clicks the enabled button inside `scope` whose text is `label`, once there is one. */
  const pressButton = (scope: string, label: string) =>
    program!.session.waitFor(
      `const button = [...document.querySelectorAll(${JSON.stringify(`${scope} button`)})]
         .find((b) => b.textContent.trim() === ${JSON.stringify(label)} && !b.disabled);
       button?.click();
       return !!button;`,
    );

  async function fromAccountMenu(item: string): Promise<void> {
    await program!.session.click(".account-button");
    await pressButton(".account-menu", item);
  }

  it("in every category of the settings dialog", async () => {
    await fromAccountMenu("Settings");
    await program!.session.waitFor(
      "return !!document.querySelector('[data-testid=settings-dialog]')",
    );
    const categories = await program!.session.execute<string[]>(
      "return [...document.querySelectorAll('.settings-nav__item')].map((b) => b.dataset.category)",
    );
    expect(categories.length).toBeGreaterThan(1);
    for (const category of categories) {
      await program!.session.click(`.settings-nav__item[data-category=${category}]`);
      await program!.session.waitFor(
        `return document.querySelector('.settings-content')?.dataset.category === '${category}'`,
      );
      await expectNoSeriousViolations(`settings, ${category}`);
    }
    await program!.session.click(".settings-content > .settings-close");
    await program!.session.waitFor(
      "return !document.querySelector('[data-testid=settings-dialog]')",
    );
  });

  it("in both tabs of the About dialog", async () => {
    await fromAccountMenu("About");
    await program!.session.waitFor(
      "return !!document.querySelector('[data-testid=about-version]')",
    );
    await expectNoSeriousViolations("About, Version");
    await pressButton(".about [role=tablist]", "Links");
    await program!.session.waitFor("return !document.querySelector('[data-testid=about-version]')");
    await expectNoSeriousViolations("About, Links");
    await program!.session.click(".about .shell-card__close");
    await program!.session.waitFor("return !document.querySelector('.about')");
  });

  it("with the fix dialog of a failed deployment open", async () => {
    await openDeepLink(program!.dataHome, "norb://fix?deploy=dpl_demo_failed&project=Demo");
    await program!.session.waitFor(
      "return !!document.querySelector('.deploy-fix[data-stage=ready]')",
      20_000,
    );
    await expectNoSeriousViolations("deploy fix dialog");
    await pressButton(".deploy-fix", "Not now");
    await program!.session.waitFor("return !document.querySelector('.deploy-fix')");
  });

  /** Opens a window of the program through `open` (in the main window) and drives it. */
  async function toWindow(hash: string, open: string): Promise<void> {
    const session = program!.session;
    await session.switchToWindow(mainHandle);
    await session.execute(open);
    await session.switchToWindowAt(hash, mainHandle);
  }

  async function closeWindow(): Promise<void> {
    const closing = await program!.session.windowHandle();
    await program!.session.click(".title-bar__button--close");
    await eventually(
      async () => !(await program!.session.windowHandles()).includes(closing),
      "the window to close",
    );
    await program!.session.switchToWindow(mainHandle);
  }

  /** Audits in a window of the program opened through `open`, and closes it even on a failure. */
  async function inWindow(hash: string, open: string, audit: () => Promise<void>): Promise<void> {
    await toWindow(hash, open);
    try {
      await audit();
    } finally {
      await closeWindow();
    }
  }

  let mainHandle = "";

  it("in the versions window, once the first step has landed", async () => {
    const session = program!.session;
    mainHandle = await session.windowHandle();
    await session.click(".gate-card__accept");
    await session.waitFor(
      "return !!document.querySelector('.step-item.is-complete[data-step=\"1.1\"]')",
      60_000,
    );
    await eventually(
      async () =>
        (await standIns.engineControl<{ busy_projects: string[] }>("status")).busy_projects
          .length === 0,
      "the step to land",
      60_000,
    );
    await inWindow(
      "#versions",
      "[...document.querySelectorAll('.sidebar-tab')].find((b) => b.title === 'Open Versions').click()",
      async () => {
        await session.waitFor("return document.querySelectorAll('.vt-group .vt-row').length === 2");
        await expectNoSeriousViolations("versions window");
        // A chosen point shows what a rewind to it would change.
        await session.execute(
          "document.querySelectorAll('.vt-group .vt-row .vt-row__main')[1].click()",
        );
        await session.waitFor(
          "return !!document.querySelector('.vt-row__impact p') && !!document.querySelector('.vp-message.is-gone')",
        );
        // The preview glides to the chosen point; once it rests, the messages that point would
        // take away are brought into view, so that their look is read too.
        await session.executeAsync(
          `const [done] = arguments;
           const chat = document.querySelector(".vp-chat");
           let last = -1;
           let still = 0;
           const tick = () => {
             still = chat.scrollTop === last ? still + 1 : 0;
             last = chat.scrollTop;
             if (still < 5) return requestAnimationFrame(tick);
             document.querySelector(".vp-message.is-gone").scrollIntoView({ block: "center" });
             done(true);
           };
           requestAnimationFrame(tick);`,
        );
        await expectNoSeriousViolations("versions window, a point chosen");
      },
    );
  }, 120_000);

  it("in the live test window with its tiles drawn", async () => {
    const session = program!.session;
    mainHandle ||= await session.windowHandle();
    await standIns.engineControl("scenario", {
      scenario: {
        steps: [
          { do: "agent_start" },
          { do: "say", text: "Two testing agents will try it now." },
          { do: "agent_done" },
          { do: "test_session", agents: 2, fps: 15, duration_ms: 300_000, steps: [1] },
        ],
      },
    });
    await sendMessage(program!, "test it");
    await session.waitFor(
      "return [...document.querySelectorAll('.chat-notice.testing button')].some((b) => b.textContent.includes('Watch live'))",
      30_000,
    );
    await expectNoSeriousViolations("main window while testing runs");
    await inWindow(
      "#testlive",
      "[...document.querySelectorAll('.chat-notice.testing button')].find((b) => b.textContent.includes('Watch live')).click()",
      async () => {
        await session.waitFor(
          "return document.querySelectorAll('.tl-tile__frame').length === 2 && !document.querySelector('.tl-tile__waiting') && document.querySelectorAll('.tl-chat__line').length > 0",
          20_000,
        );
        await expectNoSeriousViolations("live test window");
      },
    );
  }, 60_000);
});
