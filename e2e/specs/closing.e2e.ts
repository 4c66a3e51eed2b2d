// Closing the main window in the real program: an agent at work makes it ask first,
// "Stay in NORB" keeps the window, "Close Anyway" saves what was typed and ends the
// program after the saving steps; and the About dialog shows the version and copies
// the support address.
import { execFileSync } from "node:child_process";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { createProject, launchSignedIn, openProject, sendMessage } from "../lib/chat";
import { ensureDisplay, invokeScript, Program, stopDisplay } from "../lib/program";
import { StandIns } from "../lib/standins";
import { Keys } from "../lib/webdriver";
import { alive, until } from "../lib/wait";

afterAll(() => stopDisplay());

const CLOSE = ".title-bar button[aria-label=Close]";
const COMPOSER = "textarea[aria-label=Message]";

describe("closing the main window", () => {
  let standIns: StandIns;
  let program: Program;

  beforeAll(async () => {
    await ensureDisplay();
    standIns = await StandIns.start();
    await createProject(standIns, "Closing");
    program = await launchSignedIn(standIns);
  });
  afterAll(async () => {
    await program?.quit();
    await standIns?.stop();
  });

  const waitFor = (script: string, timeoutMs = 15_000) =>
    program.session.waitFor(script, timeoutMs);
  const screenView = () =>
    program.session.execute<string | null>(
      "return document.querySelector('[data-testid=closing-screen]')?.dataset.view ?? null",
    );

  it("asks on top of an open dialog when the window manager closes the window", async () => {
    await openProject(program, "Closing");
    await standIns.engineControl("scenario", {
      scenario: {
        name: "developer-at-work",
        steps: [
          { do: "dev_status", status: "dev_starting" },
          { do: "pause", ms: 120_000 },
        ],
      },
    });
    await sendMessage(program, "build it");
    await waitFor(
      `return document.querySelector('${COMPOSER}')?.placeholder === 'Message Main Agent...'`,
    );
    await waitFor(
      "return document.querySelector('.account-button')?.innerText.includes('demo') && !document.querySelector('[data-testid=loading-screen]')",
    );
    await program.session.click(".account-button");
    await program.session.click("//button[normalize-space()='About']");
    await waitFor("return !!document.querySelector('.shell-card')");

    // The window manager's close reaches the page as the window's own close request.
    const reply = await program.session.executeAsync<{ ok: boolean }>(invokeScript, [
      "window_close",
      {},
    ]);
    expect(reply.ok).toBe(true);
    await waitFor(
      "return !!document.querySelector('[data-testid=closing-screen][data-view=guard]')",
    );
    const onTop = () =>
      program.session.execute<boolean>(
        `const stay = [...document.querySelectorAll('button')]
           .find((b) => b.textContent === 'Stay in NORB');
         const r = stay.getBoundingClientRect();
         const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
         return hit === stay && document.activeElement === stay;`,
      );
    expect(await onTop()).toBe(true);
    // Escape is not the dialog's while the guard asks.
    await program.session.keys(Keys.escape);
    expect(await program.session.execute("return !!document.querySelector('.shell-card')")).toBe(
      true,
    );
    expect(await onTop()).toBe(true);
    await program.session.keys(Keys.enter);
    await waitFor("return !document.querySelector('[data-testid=closing-screen]')");
    expect(await program.session.execute("return !!document.querySelector('.shell-card')")).toBe(
      true,
    );
    await program.session.click(".shell-card__close");
    await waitFor("return !document.querySelector('.shell-card')");
  });

  it("asks while the developer runs, stays on request, and closes anyway with the draft kept", async () => {
    await program.session.type(COMPOSER, "a thought for later");

    await program.session.click(CLOSE);
    await waitFor(
      "return document.body.innerText.includes('An agent is still working on this project.')",
    );
    expect(await screenView()).toBe("guard");
    await program.session.click("//button[normalize-space()='Stay in NORB']");
    await waitFor("return !document.querySelector('[data-testid=closing-screen]')");
    expect(alive(program.pid())).toBe(true);

    await program.session.click(CLOSE);
    await waitFor(
      "return !!document.querySelector('[data-testid=closing-screen][data-view=guard]')",
    );
    const pid = program.pid();
    const pressed = Date.now();
    // The window goes with the sequence, so the driver's answer may come late or never.
    await program.session
      .click("//button[normalize-space()='Close Anyway']")
      .catch(() => undefined);
    await until(() => (alive(pid) && !zombie(pid) ? undefined : true), "the program to end");
    const took = Date.now() - pressed;
    expect(took).toBeGreaterThan(1700);
    expect(took).toBeLessThan(4000);

    await program.quit({ keepData: true });
    program = await Program.launch({ dataHome: program.dataHome });
    await program.session.waitFor("return !!document.querySelector('[data-testid=main-app]')");
    // The program comes back on the project it showed, or is taken there.
    await program.session.waitFor(
      `const row = [...document.querySelectorAll(".sidebar-project")]
         .find((el) => el.textContent.includes("Closing"));
       if (row && !row.classList.contains("is-active")) row.click();
       return document.querySelector('${COMPOSER}')?.value === 'a thought for later';`,
      15_000,
    );
    // A normal close is not taken for a crash at the next start.
    expect(
      await program.session.execute<boolean>(
        "return document.body.innerText.includes('NORB closed unexpectedly last time')",
      ),
    ).toBe(false);
  });

  it("shows the version in About and copies the support address", async () => {
    // The account menu holds About once the platform has confirmed the account.
    await waitFor(
      "return document.querySelector('.account-button')?.innerText.includes('demo') && !document.querySelector('[data-testid=loading-screen]')",
    );
    await program.session.click(".account-button");
    await program.session.click("//button[normalize-space()='About']");
    await waitFor(
      "return document.querySelector('[data-testid=about-version]')?.textContent === 'v0.2.26'",
    );
    await program.session.click("//button[@role='tab' and normalize-space()='Links']");
    await program.session.click("button[title='Copy email address']");
    await waitFor(
      "return document.querySelector('button[title=\"Copy email address\"]')?.textContent === 'Copied!'",
    );
    // What the system clipboard holds comes back through a real paste into the composer.
    await program.session.click(".shell-card__close");
    await waitFor("return !document.querySelector('.shell-card')");
    await program.session.execute(`document.querySelector('${COMPOSER}').select()`);
    await program.session.type(COMPOSER, `${Keys.control}v${Keys.release}`);
    await waitFor(`return /^support@/.test(document.querySelector('${COMPOSER}')?.value)`);
  });
});

/** Ended but not yet reaped by its parent (the driver). */
function zombie(pid: number): boolean {
  try {
    return execFileSync("ps", ["-o", "stat=", "-p", String(pid)])
      .toString()
      .trim()
      .startsWith("Z");
  } catch {
    return true;
  }
}
