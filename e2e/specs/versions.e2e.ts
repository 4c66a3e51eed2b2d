// The versions window in the real program against the stand-in Engine: the points of a demo
// build, the impact of a rewind, the main window's progress screen and reload, the disabled
// rewind while an agent runs, and a rewind back into an abandoned point.
import { writeFileSync } from "node:fs";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { createProject, launchSignedIn, openProject, sendMessage } from "../lib/chat";
import { ensureDisplay, type Program, stopDisplay } from "../lib/program";
import { StandIns } from "../lib/standins";
import { eventually } from "../lib/wait";

afterAll(() => stopDisplay());

const BUSY_TOOLTIP = "Rewind is available when no agent or sub-agent is running.";

describe("versions and rewind", () => {
  let standIns: StandIns;
  let program: Program;
  let mainHandle = "";

  beforeAll(async () => {
    await ensureDisplay();
    standIns = await StandIns.start({ engineEnv: { SIM_PACE_MS: "5" } });
    await createProject(standIns, "Rewind");
    program = await launchSignedIn(standIns);
    mainHandle = await program.session.windowHandle();
    await openProject(program, "Rewind");
    await sendMessage(program, "a notes app");
    await program.session.waitFor("return !!document.querySelector('.gate-card__accept')", 40_000);
    await program.session.click(".gate-card__accept");
    await idle();
  }, 120_000);

  afterAll(async () => {
    await program?.quit();
    await standIns?.stop();
  });

  const session = () => program.session;

  /** Waits until no turn runs in the stand-in Engine. */
  async function idle(): Promise<void> {
    await eventually(
      async () => {
        const status = await standIns.engineControl<{ busy_projects: string[] }>("status");
        return status.busy_projects.length === 0;
      },
      "the turn to end",
      60_000,
    );
  }

  /** Opens (or focuses) the versions window and drives it. */
  async function toVersions(): Promise<void> {
    await session().switchToWindow(mainHandle);
    await session().execute(
      "[...document.querySelectorAll('.sidebar-tab')].find((b) => b.title === 'Open Versions').click()",
    );
    await session().switchToWindowAt("#versions", mainHandle);
    await session().waitFor("return !!document.querySelector('[data-testid=versions-window]')");
  }

  const rowTitles = () =>
    session().execute<string[]>(
      "return [...document.querySelectorAll('.vt-group .vt-row .vt-row__title')].map((e) => e.textContent)",
    );

  /** Clicks a row by title: the live rows, or the abandoned ones when `abandoned`. */
  const selectRow = (title: string, abandoned = false) =>
    session().execute(
      `[...document.querySelectorAll('${abandoned ? ".vt-abandoned" : ".vt-group"} .vt-row')].find((r) => r.querySelector('.vt-row__title').textContent === arguments[0]).querySelector('.vt-row__main').click()`,
      [title],
    );

  /** Confirms a rewind and follows it into the main window until it has reloaded. */
  async function rewindAndReload(): Promise<void> {
    await session().switchToWindow(mainHandle);
    await session().execute(`
      window.__beforeRewind = true;
      sessionStorage.removeItem('sawOverlay');
      new MutationObserver(() => {
        if (document.querySelector('[data-testid=rewind-overlay]')) sessionStorage.setItem('sawOverlay', '1');
      }).observe(document.body, { childList: true, subtree: true });`);
    await toVersions();
    await session().click(".vt-rewind");
    expect(
      await session().execute<string>("return document.querySelector('.vt-confirm p').textContent"),
    ).toMatch(
      /^Rewind files, chat and plan to .+\? NORB will reload\. Nothing is deleted — you can rewind forward again anytime\.$/,
    );
    await session().execute(
      "[...document.querySelectorAll('.vt-confirm button')].find((b) => b.textContent === 'Rewind').click()",
    );
    // The versions window hands over to the main window and closes itself.
    await eventually(
      async () =>
        (
          await session()
            .windowHandles()
            .catch(() => [])
        ).length === 1,
      "the versions window to close",
      15_000,
    );
    await session().switchToWindow(mainHandle);
    await session().waitFor(
      "return window.__beforeRewind === undefined && !!document.querySelector('[data-testid=main-app]')",
      15_000,
    );
    expect(
      await session().execute<string | null>("return sessionStorage.getItem('sawOverlay')"),
    ).toBe("1");
  }

  it("lists the build's two points; the older one would move the newer to Abandoned", async () => {
    await toVersions();
    await eventually(async () => (await rowTitles()).length === 2, "two points");
    expect(await rowTitles()).toEqual([
      "Step 1: Set up the project skeleton",
      "Plan for milestone 1",
    ]);
    expect(
      await session().execute<string>(
        "return document.querySelector('.vt-head__count').textContent",
      ),
    ).toBe("2 points");
    expect(
      await session().execute<string>(
        "return document.querySelector('.vt-row__when.is-current').closest('.vt-row').querySelector('.vt-row__title').textContent",
      ),
    ).toBe("Step 1: Set up the project skeleton");
    await selectRow("Plan for milestone 1");
    expect(
      await session().execute<string>(
        "return document.querySelector('.vt-row__impact p').textContent",
      ),
    ).toBe("1 point moves to Abandoned — rewindable anytime.");
    // The preview shows where the chat would end.
    await session().waitFor("return !!document.querySelector('[data-testid=rewind-boundary]')");
    if (process.env.NORB_E2E_PICTURES) {
      writeFileSync("/tmp/versions.png", program.picture("Versions — NORB"));
    }
  });

  it("rewinds: the window closes, the main window shows the progress screen and reloads", async () => {
    await rewindAndReload();
    const { connections } = await standIns.engineControl<{
      connections: { messages: { type: string }[] }[];
    }>("received");
    expect(
      connections.flatMap((c) => c.messages).filter((m) => m.type === "rewind_request"),
    ).toHaveLength(1);
    await toVersions();
    await eventually(
      async () =>
        (await session().execute<string>(
          "return document.querySelector('.vt-abandoned__bar')?.textContent ?? ''",
        )) === "Abandoned — 1 point",
      "the abandoned point",
    );
  });

  it("disables Rewind here while an agent runs, with its reason", async () => {
    await standIns.engineControl("scenario", {
      scenario: {
        steps: [
          { do: "agent_start" },
          { do: "say", text: "One moment." },
          { do: "agent_done" },
          {
            do: "gate",
            request_type: "request_step",
            display_data: { steps: [{ step: 2, title: "More" }] },
          },
        ],
      },
    });
    await session().switchToWindow(mainHandle);
    await session().waitFor("return !!document.querySelector('textarea[aria-label=Message]')");
    await sendMessage(program, "hold on");
    await session().waitFor("return !!document.querySelector('.gate-card__accept')", 20_000);
    await toVersions();
    await selectRow("Plan for milestone 1");
    await session().waitFor(
      "return document.querySelector('.vt-rewind')?.disabled === true",
      15_000,
    );
    expect(
      await session().execute<string>(
        "return document.querySelector('.vt-row__rewind-wrap').title",
      ),
    ).toBe(BUSY_TOOLTIP);
    expect(
      await session().execute<string>("return document.querySelector('.vt-head').textContent"),
    ).toContain(
      "An agent is running. Rewind becomes available when no agent or sub-agent is active.",
    );

    // Declining ends the turn; the open window hears of it and offers the rewind again.
    await session().switchToWindow(mainHandle);
    await session().execute(
      "[...document.querySelectorAll('.gate-card__actions button')].find((b) => !b.classList.contains('gate-card__accept')).click()",
    );
    await idle();
    await toVersions();
    await session().waitFor(
      "return document.querySelector('.vt-rewind')?.disabled === false",
      15_000,
    );
  });

  it("rewinds into the abandoned point", async () => {
    await toVersions();
    await session().execute("document.querySelector('.vt-abandoned__bar').click()");
    await session().waitFor(
      "return document.querySelector('.vt-abandoned__note')?.textContent === 'Kept in case you change your mind. Rewind into it anytime.'",
    );
    await selectRow("Step 1: Set up the project skeleton", true);
    await rewindAndReload();
    await toVersions();
    await eventually(
      async () =>
        (await session().execute<string | null>(
          "return document.querySelector('.vt-row__when.is-current')?.closest('.vt-row').querySelector('.vt-row__title').textContent ?? null",
        )) === "Step 1: Set up the project skeleton",
      "the rewound point to be current",
    );
    expect(
      await session().execute<boolean>("return !document.querySelector('.vt-abandoned')"),
    ).toBe(true);
    await session().switchToWindow(mainHandle);
  });
});
