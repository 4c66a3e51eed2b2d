// Spell checking in the real program: a right-click inside a misspelt word in the chat input
// offers the dictionary's suggestions, choosing one replaces the word, and undo brings it back;
// the web view underlines a misspelt word of its own accord.
import { execFileSync } from "node:child_process";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { createProject, launchSignedIn } from "../lib/chat";
import { ensureDisplay, type Program, stopDisplay } from "../lib/program";
import { StandIns } from "../lib/standins";
import { windowPixels } from "../lib/windowPicture";

afterAll(() => stopDisplay());

describe("spell checking", () => {
  let standIns: StandIns;
  let program: Program;
  let display = "";

  beforeAll(async () => {
    display = await ensureDisplay();
    standIns = await StandIns.start();
    await createProject(standIns, "Spelling");
    program = await launchSignedIn(standIns);
  });
  afterAll(async () => {
    await program?.quit();
    await standIns?.stop();
  });

  const execute = <T>(script: string) => program.session.execute<T>(script);
  const waitFor = <T>(script: string, timeoutMs = 15_000) =>
    program.session.waitFor<T>(script, timeoutMs);
  const input = "textarea[aria-label=Message]";
  const xdotool = (...args: string[]) =>
    execFileSync("xdotool", args, { env: { ...process.env, DISPLAY: display } });

  /** Real input through the display, once the window has the keyboard. */
  async function focusWindow(): Promise<void> {
    xdotool("windowfocus", "--sync", program.windowId());
    await waitFor("return document.hasFocus()");
  }

  const menuItems = () =>
    execute<Array<{ label: string; bold: boolean }>>(
      "return [...document.querySelectorAll('.shell-menu-root .shell-menu__row')].map((row) => ({ label: row.innerText.trim(), bold: !!row.querySelector('.shell-menu__item--strong') }))",
    );

  it("offers receive first for recieve, replaces the word and undoes the replacement", async () => {
    await execute(
      "[...document.querySelectorAll('.sidebar-project')].find((row) => row.innerText.trim().startsWith('Spelling')).click()",
    );
    await waitFor(`return !!document.querySelector('${input}')`);
    await program.session.type(input, "recieve");
    await waitFor(`return document.querySelector('${input}').value === 'recieve'`);
    await focusWindow();

    const point = await execute<{ x: number; y: number }>(
      `const field = document.querySelector('${input}');
       const rect = field.getBoundingClientRect();
       const style = getComputedStyle(field);
       return { x: Math.round(rect.left + parseFloat(style.paddingLeft) + 12),
                y: Math.round(rect.top + parseFloat(style.paddingTop) + 8) };`,
    );
    // The dictionary loads after start-up: until it has, the menu has no spelling section.
    let items: Array<{ label: string; bold: boolean }> = [];
    for (let attempt = 0; attempt < 20 && items[0]?.label !== "receive"; attempt += 1) {
      xdotool("key", "Escape");
      await waitFor("return !document.querySelector('.shell-menu-root')");
      xdotool("mousemove", "--window", program.windowId(), String(point.x), String(point.y));
      xdotool("click", "3");
      await waitFor("return !!document.querySelector('.shell-menu-root .shell-menu__row')");
      items = await menuItems();
    }
    expect(items[0]).toEqual({ label: "receive", bold: true });
    expect(items.filter((item) => item.bold).length).toBeLessThanOrEqual(3);

    const item = await execute<{ x: number; y: number }>(
      "const rect = document.querySelector('.shell-menu-root .shell-menu__row button').getBoundingClientRect(); return { x: Math.round(rect.left + rect.width / 2), y: Math.round(rect.top + rect.height / 2) };",
    );
    xdotool("mousemove", "--window", program.windowId(), String(item.x), String(item.y));
    xdotool("click", "1");
    await waitFor(`return document.querySelector('${input}').value === 'receive'`);
    await waitFor("return !document.querySelector('.shell-menu-root')");

    await focusWindow();
    xdotool("key", "ctrl+z");
    await waitFor(`return document.querySelector('${input}').value === 'recieve'`);
  });

  it("underlines a misspelt word in the chat input once it is typed", async () => {
    await focusWindow();
    xdotool("key", "ctrl+a", "BackSpace");
    await waitFor(`return document.querySelector('${input}').value === ''`);
    // The web view checks a word when it is finished.
    await program.session.type(input, "recieve ");
    await waitFor(`return document.querySelector('${input}').value === 'recieve '`);
    const field = await execute<{ x: number; y: number; width: number; height: number }>(
      `const r = document.querySelector('${input}').getBoundingClientRect();
       return { x: Math.round(r.left), y: Math.round(r.top), width: Math.round(r.width), height: Math.round(r.height) };`,
    );
    // The underline is red dots; nothing else inside the field is red.
    const redPixelsInField = () => {
      const { width, rgb } = windowPixels(display, program.windowId());
      let red = 0;
      for (let y = field.y; y < field.y + field.height; y += 1)
        for (let x = field.x; x < field.x + field.width; x += 1) {
          const at = (y * width + x) * 3;
          const [r, g, b] = [rgb[at] ?? 0, rgb[at + 1] ?? 0, rgb[at + 2] ?? 0];
          if (r > g + 60 && r > b + 60) red += 1;
        }
      return red;
    };
    const deadline = Date.now() + 20_000;
    let red = redPixelsInField();
    while (red < 10 && Date.now() < deadline) {
      await new Promise((r) => setTimeout(r, 200));
      red = redPixelsInField();
    }
    expect(red, "red underline pixels inside the chat input").toBeGreaterThanOrEqual(10);
  });
});
