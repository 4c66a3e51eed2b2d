import { execFileSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { ensureDisplay, invokeScript, Program, stopDisplay } from "../lib/program";

afterAll(() => stopDisplay());

const shotDir = process.env.NORB_SHOT_DIR;

describe("application frame", () => {
  let program: Program;
  beforeAll(async () => {
    program = await Program.launch();
    await program.session.waitFor("return !!document.querySelector('[data-testid=main-app]')");
  });
  afterAll(() => program.quit());

  async function shot(name: string) {
    if (!shotDir) return;
    await new Promise((r) => setTimeout(r, 400));
    writeFileSync(`${shotDir}/${name}.png`, program.picture());
  }

  async function resize(width: number, height: number) {
    const display = await ensureDisplay();
    execFileSync("xdotool", ["windowsize", program.windowId(), String(width), String(height)], {
      env: { ...process.env, DISPLAY: display },
    });
    await program.session.waitFor(`return window.innerWidth === ${width}`);
  }

  it("draws the title bar, both sidebars' frame, the empty centre and the status bar", async () => {
    const text = await program.session.execute<string>("return document.body.innerText");
    expect(text).toContain("Select or create a project to begin.");
    expect(text).toContain("New Project");
    expect(text).toContain("Terminal");
    const widths = await program.session.execute<number[]>(
      "return [...document.querySelectorAll('.layout-root > .title-bar .title-bar__button')].map((b) => b.getBoundingClientRect().width)",
    );
    expect(widths).toEqual([46, 46, 46]);
    await shot("frame-1280");
  });

  it("collapses the left sidebar to 48 px", async () => {
    await program.session.execute(
      "document.querySelector('[aria-label=\"Collapse projects sidebar\"]').click()",
    );
    await program.session.waitFor(
      "return document.querySelector('[data-testid=left-sidebar]').getBoundingClientRect().width === 48",
    );
    await shot("frame-collapsed");
    await program.session.execute(
      "document.querySelector('[aria-label=\"Expand projects sidebar\"]').click()",
    );
  });

  it("keeps a right-click menu in a text field inside the window near the corner", async () => {
    await resize(900, 600);
    await shot("frame-900");
    const box = await program.session.execute<{ right: number; bottom: number } | null>(`
      const input = document.createElement("input");
      input.value = "hello";
      input.style.cssText = "position:fixed;right:0;bottom:0;width:40px";
      document.body.appendChild(input);
      input.dispatchEvent(new MouseEvent("contextmenu", {
        bubbles: true, cancelable: true, clientX: 895, clientY: 595 }));
      return null;`);
    expect(box).toBeNull();
    await program.session.waitFor("return !!document.querySelector('.shell-menu-root')");
    const rect = await program.session.execute<{ right: number; bottom: number }>(
      "const r = document.querySelector('.shell-menu-root').getBoundingClientRect(); return { right: r.right, bottom: r.bottom };",
    );
    expect(rect.right).toBeLessThanOrEqual(892);
    expect(rect.bottom).toBeLessThanOrEqual(592);
    await shot("frame-menu");
    await program.session.execute(
      "document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))",
    );
    await program.session.waitFor("return !document.querySelector('.shell-menu-root')");
  });

  // That it opens only once, and where it opens, is in windows.e2e.ts: it needs a window manager.
  it("shows the right sidebar for a selected project and opens the versions window from it", async () => {
    await resize(1280, 800);
    await program.session.execute(
      "localStorage.setItem('norb_selected_project_id', 'p1'); location.reload();",
    );
    await program.session.waitFor("return !!document.querySelector('[data-testid=right-sidebar]')");
    await shot("frame-project");
    await program.session.execute(
      "[...document.querySelectorAll('.sidebar-tab')].find((b) => b.title === 'Open Versions').click()",
    );
    const list = async () =>
      (
        await program.session.executeAsync<{ ok: boolean; value: string[] }>(invokeScript, [
          "window_list",
          {},
        ])
      ).value;
    let labels = await list();
    for (let i = 0; i < 100 && !labels.includes("versions"); i += 1) {
      await new Promise((r) => setTimeout(r, 100));
      labels = await list();
    }
    expect(labels).toEqual(["main", "versions"]);
  });

  it("keeps the chat and every right sidebar tab in view at the 900 x 600 minimum", async () => {
    await resize(900, 600);
    // The right sidebar narrows (its width transition runs) until the centre has its room.
    const layout = await program.session.waitFor<{ centre: number; tabs: number[] }>(`
      const centre = document.querySelector(".layout-center").getBoundingClientRect().width;
      const tabs = document.querySelector(".sidebar-tabs");
      return centre >= 300 && { centre, tabs: [tabs.scrollWidth, tabs.clientWidth] };`);
    expect(layout.tabs[0]).toBeLessThanOrEqual(layout.tabs[1]);
    await shot("frame-project-900");
  });
});
