// The settings dialog in the real program: the country detected from the time zone, the debug
// log's console capture, and a theme that paints the first frame after a restart.
import { execFileSync } from "node:child_process";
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

  it("drops the country list from its button, as wide as it, inside the window", async () => {
    const display = await ensureDisplay();
    const start = program.geometry();
    const resize = async (width: number, height: number) => {
      execFileSync("xdotool", ["windowsize", program.windowId(), String(width), String(height)], {
        env: { ...process.env, DISPLAY: display },
      });
      await waitFor(`return window.innerWidth === ${width} && window.innerHeight === ${height}`);
    };
    interface Rect {
      left: number;
      right: number;
      top: number;
      bottom: number;
      width: number;
    }
    for (const width of [1280, 1920, 2400]) {
      await resize(width, 900);
      await openSettings();
      await showCategory("general");
      // The dialog slides as it settles; the list is placed from where the button ends up.
      await waitFor("return document.getAnimations().length === 0");
      await program.session.click(".country-picker__trigger");
      await waitFor("return !!document.querySelector('[data-testid=country-panel]')");
      const { button, panel, window, shown } = await program.session.execute<{
        button: Rect;
        panel: Rect;
        window: { width: number; height: number };
        shown: boolean;
      }>(`
        const panel = document.querySelector('[data-testid=country-panel]').getBoundingClientRect();
        const at = document.elementFromPoint(panel.left + panel.width / 2, panel.top + panel.height / 2);
        return {
          button: document.querySelector('.country-picker__trigger').getBoundingClientRect().toJSON(),
          panel: panel.toJSON(),
          window: { width: innerWidth, height: innerHeight },
          shown: !!at?.closest('[data-testid=country-panel]'),
        };`);
      expect({ width, left: panel.left, width_: panel.width }).toEqual({
        width,
        left: button.left,
        width_: button.width,
      });
      const under = Math.abs(panel.top - (button.bottom + 4)) < 1;
      const over = Math.abs(panel.bottom - (button.top - 4)) < 1;
      expect(under || over).toBe(true);
      expect(panel.left).toBeGreaterThanOrEqual(0);
      expect(panel.right).toBeLessThanOrEqual(window.width);
      expect(panel.top).toBeGreaterThanOrEqual(0);
      expect(panel.bottom).toBeLessThanOrEqual(window.height);
      expect(shown).toBe(true);
      await program.session.type(".country-picker__search", "\uE00C");
      await waitFor("return !document.querySelector('[data-testid=country-panel]')");
    }
    await resize(start.width, start.height);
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
