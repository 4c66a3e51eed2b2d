// The settings dialog in the real program: the country detected from the time zone, the debug
// log's console capture, and a theme that paints the first frame after a restart.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { launchSignedIn } from "../lib/chat";
import { ensureDisplay, Program, stopDisplay } from "../lib/program";
import { StandIns } from "../lib/standins";

afterAll(() => stopDisplay());

describe("settings", () => {
  let standIns: StandIns;
  let program: Program;
  // The stand-in Engine has no /geo answer unless told one: only the time zone is left.
  const env = { TZ: "Asia/Calcutta" };

  beforeAll(async () => {
    await ensureDisplay();
    standIns = await StandIns.start();
    program = await launchSignedIn(standIns, env);
  });
  afterAll(async () => {
    await program?.quit();
    await standIns?.stop();
  });

  const waitFor = <T>(script: string, timeoutMs = 15_000) =>
    program.session.waitFor<T>(script, timeoutMs);

  async function openSettings(): Promise<void> {
    if (
      await program.session.execute(
        "return !!document.querySelector('[data-testid=settings-dialog]')",
      )
    ) {
      await program.session.click(".settings-content > .settings-close");
      await waitFor("return !document.querySelector('[data-testid=settings-dialog]')");
    }
    // The account menu takes clicks once the start-up screen has faded.
    await waitFor(
      "const b = document.querySelector('.account-button'); const r = b.getBoundingClientRect(); return document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2)?.closest('.account-button') === b",
    );
    await program.session.click(".account-button");
    await waitFor(
      "return [...document.querySelectorAll('.account-menu button')].find((b) => b.textContent.trim() === 'Settings')",
    );
    await program.session.execute(
      "[...document.querySelectorAll('.account-menu button')].find((b) => b.textContent.trim() === 'Settings').click()",
    );
    await waitFor("return !!document.querySelector('[data-testid=settings-dialog]')");
  }

  async function showCategory(id: string): Promise<void> {
    await program.session.click(`.settings-nav__item[data-category=${id}]`);
    await waitFor(
      `return document.querySelector('.settings-content')?.dataset.category === '${id}'`,
    );
  }

  it("reads the country from a linked time zone when the Engine has no answer", async () => {
    await openSettings();
    await showCategory("general");
    await waitFor(
      "return document.querySelector('.country-picker__trigger')?.innerText.trim() === 'India'",
    );
    await program.session.click(".country-picker__trigger");
    await program.session.type(".country-picker__search", "  swit ");
    await waitFor(
      "return [...document.querySelectorAll('.country-picker__option')].map((o) => o.innerText.trim()).join() === 'Switzerland'",
    );
    await program.session.type(".country-picker__search", "\uE007");
    await waitFor(
      "return document.querySelector('.country-picker__trigger')?.innerText.trim() === 'Switzerland'",
    );
    expect(await program.session.execute("return localStorage.getItem('norb_country')")).toBe("CH");
  });

  it("shows a failed load in Logs as a console entry, and Clear empties the log", async () => {
    await program.session.executeAsync(`
      const done = arguments[arguments.length - 1];
      fetch("http://127.0.0.1:9/missing.json").then(
        () => done(),
        (error) => { console.error("[e2e] load failed:", error); done(); },
      );`);
    await showCategory("debug");
    await waitFor(
      "return [...document.querySelectorAll('.debug-entry.is-console')].some((e) => e.innerText.includes('[e2e] load failed:') && e.innerText.includes('CONSOLE') && e.innerText.includes('console.error'))",
    );
    expect(
      await program.session.execute<string>(
        "return document.querySelector('.debug-count.is-console').innerText",
      ),
    ).toMatch(/^\d+ console$/);
    await program.session.click("//button[normalize-space()='Clear']");
    await waitFor(
      "return document.querySelector('.debug-log__empty')?.innerText.includes('No logs yet')",
    );
    expect(
      await program.session.execute("return document.querySelectorAll('.debug-entry').length"),
    ).toBe(0);
  });

  it("paints the first frame in the chosen theme after a restart", async () => {
    // The display here prefers light, so dark is chosen first: each restart must follow the choice.
    for (const [choice, background] of [
      ["dark", "rgb(8, 8, 12)"],
      ["light", "rgb(255, 255, 255)"],
    ] as const) {
      await openSettings();
      await showCategory("appearance");
      await program.session.click(`[data-theme-choice=${choice}]`);
      await waitFor(`return document.documentElement.dataset.theme === '${choice}'`);
      expect(await program.session.execute("return localStorage.getItem('norb_theme')")).toBe(
        choice,
      );
      // Closing the dialog first lets the write settle before the program goes.
      await program.session.click(".settings-content > .settings-close");
      await waitFor("return !document.querySelector('[data-testid=settings-dialog]')");

      const dataHome = program.dataHome;
      await program.quit({ keepData: true });
      program = await Program.launch({ dataHome, env });
      // Nothing but the pre-boot step sets the theme at start, and it runs before the UI's code.
      const first = await program.session.execute<{ theme: string; background: string }>(
        "return { theme: document.documentElement.dataset.theme, background: getComputedStyle(document.documentElement).backgroundColor }",
      );
      expect(first).toEqual({ theme: choice, background });
      await waitFor("return document.querySelector('.account-button')?.innerText.includes('demo')");
    }
  });
});
