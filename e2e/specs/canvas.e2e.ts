// The design canvas in the real program against the stand-in Engine: the designer writes a
// wireframe then a mock, the preview follows with its picker, picks become pills and glows,
// ink goes out with the message, a quick stop takes the message back, the file browser
// follows the writes and reveals files, and the preview frame cannot reach the host bridge.
// Then the design phase's tab opens it, closing fades it out, the ink button is dragged and
// thrown to the edges, and the maximised composer fills the window.
import { chmodSync, mkdtempSync, readFileSync, writeFileSync, existsSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { createProject, launchSignedIn, openProject } from "../lib/chat";
import { projectsRoot } from "../lib/endpoints";
import { ensureDisplay, type Program, stopDisplay } from "../lib/program";
import { StandIns } from "../lib/standins";
import { eventually, until } from "../lib/wait";

afterAll(() => stopDisplay());

interface Received {
  type: string;
  data?: Record<string, unknown>;
}

const FIELD = "[data-testid=design-composer-field]";
const FRAME = "iframe.design-frame";
const CANVAS = "[data-testid=design-canvas]";
const TAB = "button.open-canvas-tab__button";

interface Fade {
  leavingBeforeGone: boolean;
  lowestOpacity: number;
  leftAfterMs: number;
  fadeDuration: string;
}

describe("design canvas", () => {
  let standIns: StandIns;
  let program: Program;
  const bin = mkdtempSync(join(tmpdir(), "norb-e2e-bin-"));
  const revealed = join(bin, "revealed.txt");

  beforeAll(async () => {
    await ensureDisplay();
    // The host reveals files over D-Bus with gdbus; this one writes down what it was given.
    writeFileSync(join(bin, "gdbus"), `#!/bin/sh\nprintf '%s\\n' "$@" >> '${revealed}'\n`);
    chmodSync(join(bin, "gdbus"), 0o755);
    standIns = await StandIns.start({ engineEnv: { SIM_PACE_MS: "15" } });
    await createProject(standIns, "Canvas");
    program = await launchSignedIn(standIns, { PATH: `${bin}:${process.env.PATH ?? ""}` });
    await openProject(program, "Canvas");
  });
  afterAll(async () => {
    await program?.quit();
    await standIns?.stop();
  });

  const execute = <T>(script: string) => program.session.execute<T>(script);
  const waitFor = <T>(script: string, timeoutMs = 20_000) =>
    program.session.waitFor<T>(script, timeoutMs);

  async function received(type: string): Promise<Received[]> {
    const { connections } = await standIns.engineControl<{
      connections: { messages: Received[] }[];
    }>("received");
    return connections.flatMap((c) => c.messages).filter((m) => m.type === type);
  }

  async function inFrame<T>(script: string): Promise<T> {
    await program.session.switchToFrame(FRAME);
    try {
      return await program.session.executeAsync<T>(script);
    } finally {
      await program.session.switchToFrame(null);
    }
  }

  /** The tab is clipped until it has slid up out of the chat input's edge: wait, as a user would. */
  async function tabSlidIn(): Promise<void> {
    await waitFor(
      `const tab = document.querySelector('${TAB}.is-shown');
       return !!tab && tab.getAnimations().length === 0;`,
    );
  }

  async function typeInComposer(text: string): Promise<void> {
    await program.session.click(FIELD);
    await program.session.type(FIELD, text);
  }

  it("follows the designer's wireframe and mock, with the jump flash and the picker", async () => {
    await program.session.click("button.canvas-toggle");
    await waitFor("return !!document.querySelector('[data-testid=design-canvas] .design-chat')");
    // What the file browser shows while the designer writes and edits, as it happens.
    await execute(`
      window.__seen = { writing: false, removed: false, added: false };
      new MutationObserver(() => {
        const lines = [...document.querySelectorAll('.qv-line')];
        const text = (l) => l.textContent || '';
        if (document.querySelector('.qv-caret') && lines.some((l) => text(l).includes('<title>Wireframe')))
          window.__seen.writing = true;
        if (lines.some((l) => l.classList.contains('is-del') && text(l).includes('>Welcome</h1>')))
          window.__seen.removed = true;
        if (lines.some((l) => l.classList.contains('is-add') && text(l).includes('Welcome back')))
          window.__seen.added = true;
        const flash = document.querySelector('.design-jump-flash');
        if (flash) window.__flash = flash.textContent;
      }).observe(document.body, { childList: true, subtree: true, characterData: true });`);
    await typeInComposer("A habit tracker\uE007");
    await waitFor("return window.__flash === 'Showing: Home'");
    await waitFor(
      "return document.querySelector('.design-picker__trigger')?.textContent.includes('Latest')",
    );
    await waitFor("return !document.querySelector('.design-composer .is-stop')", 30_000);
    expect(await execute("return window.__seen")).toEqual({
      writing: true,
      removed: true,
      added: true,
    });
    expect(await execute(`return document.querySelector('${FRAME}').getAttribute('sandbox')`)).toBe(
      "allow-scripts",
    );

    await program.session.click(".design-picker__trigger");
    await program.session.click("//div[@role='menu']//button[contains(., 'Wireframe')]");
    await waitFor(
      "return document.querySelector('.design-picker__trigger')?.textContent.includes('older')",
    );
    await waitFor(`return document.querySelector('${FRAME}')?.src.includes('file=wireframe.html')`);
    await program.session.click(".design-picker__trigger");
    await program.session.click(".design-picker__back");
    await waitFor(
      "return document.querySelector('.design-picker__trigger')?.textContent.includes('Latest')",
    );
    await waitFor(`return document.querySelector('${FRAME}')?.src.includes('file=home-mock.html')`);
  });

  it("keeps the host bridge out of the preview frame and ignores messages from other windows", async () => {
    await waitFor(`return !!document.querySelector('${FRAME}')`);
    const fromFrame = await inFrame<{ parent: string; call: string }>(`
      const done = arguments[arguments.length - 1];
      let parentBridge;
      try { parentBridge = parent.__NORB_BRIDGE__ ? "readable" : "absent"; }
      catch (e) { parentBridge = "blocked"; }
      const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.norb;
      if (!handler) return done({ parent: parentBridge, call: "no handler" });
      handler.postMessage({ token: "guess", command: "app_version", args: {} }).then(
        (reply) => done({ parent: parentBridge, call: reply && reply.ok ? "answered" : "refused" }),
        () => done({ parent: parentBridge, call: "refused" }),
      );`);
    expect(fromFrame.parent).toBe("blocked");
    expect(fromFrame.call).not.toBe("answered");

    // A forged pick from the app's own window (not the preview) adds nothing.
    await execute(
      "window.postMessage({ type: 'norb-link-request', tag: { name: 'forged', selector: 'body', snippet: '' } }, '*')",
    );
    await inFrame(`
      const done = arguments[arguments.length - 1];
      const wait = () => document.querySelector('[data-norb-id=cta]') ? done(true) : setTimeout(wait, 50);
      wait();`);
    await program.session.switchToFrame(FRAME);
    await program.session.click("[data-norb-id=cta]");
    await program.session.switchToFrame(null);
    await waitFor("return !!document.querySelector('.design-field .design-pill[data-tag=cta]')");
    expect(await execute("return !!document.querySelector('.design-pill[data-tag=forged]')")).toBe(
      false,
    );
    const outline = await inFrame<string>(`
      const done = arguments[arguments.length - 1];
      const el = document.querySelector('[data-norb-id=cta]');
      const wait = () => el.style.outline ? done(el.style.outline) : setTimeout(wait, 50);
      wait();`);
    expect(outline).toContain("53, 194, 226");
  });

  it("sends the tags and the drawing with the message", async () => {
    await program.session.click("button[aria-label='Ink tools']");
    await execute(`
      const layer = document.querySelector('[data-testid=ink-layer]');
      const box = layer.getBoundingClientRect();
      const at = (type, dx, dy, buttons) => layer.dispatchEvent(new PointerEvent(type, {
        bubbles: true, pointerId: 7, button: 0, buttons,
        clientX: box.left + dx, clientY: box.top + dy }));
      at('pointerdown', 40, 40, 1);
      for (let i = 1; i <= 10; i += 1) at('pointermove', 40 + i * 12, 40 + i * 6, 1);
      at('pointerup', 160, 100, 0);`);
    await program.session.click("button[aria-label='Ink tools']");
    await typeInComposer("bigger\uE007");
    const message = await until(async () => {
      const sent = await received("designer_message");
      return sent.find((m) => String(m.data?.text).includes("bigger"));
    }, "the message with the drawing");
    expect(message.data?.text).toBe("⟦cta⟧ bigger");
    expect(message.data?.tags).toEqual([expect.objectContaining({ name: "cta", norb_id: "cta" })]);
    const attachments = message.data?.attachments as Array<Record<string, unknown>>;
    expect(attachments).toHaveLength(1);
    expect(attachments[0]?.filename).toMatch(/^ink-home-mock-\d+\.png$/);
    expect(attachments[0]?.hidden).toBeUndefined();
    await waitFor("return !document.querySelector('.design-composer .is-stop')", 30_000);
  });

  it("takes a message back when it is stopped at once", async () => {
    await typeInComposer("Stop me\uE007");
    await until(async () => {
      const sent = await received("designer_message");
      return sent.some((m) => m.data?.text === "Stop me") ? true : undefined;
    }, "the message to stop");
    await program.session.click(".design-composer .is-stop");
    await waitFor(`return document.querySelector('${FIELD}')?.textContent === 'Stop me'`);
    const id = (await received("designer_message")).find((m) => m.data?.text === "Stop me")?.data
      ?.message_id;
    const cancels = await received("cancel");
    expect(cancels).toContainEqual({
      type: "cancel",
      data: { agent: "designer", delete_message_id: id },
    });
    expect(
      await execute(
        "return [...document.querySelectorAll('.design-message-list .message-row')].some((r) => r.textContent.includes('Stop me'))",
      ),
    ).toBe(false);
  });

  it("reveals a project file and cancels a running command from Mini Quarvel", async () => {
    await program.session.click("//button[@role='tab'][contains(., 'Mini Quarvel')]");
    await waitFor("return !!document.querySelector('.qv-row[title=\"design\"]')");
    if (
      !(await execute<boolean>(
        "return !!document.querySelector('.qv-row[title=\"design/wireframe.html\"]')",
      ))
    ) {
      await program.session.click('.qv-row[title="design"]');
    }
    await waitFor("return !!document.querySelector('.qv-row[title=\"design/wireframe.html\"]')");
    await execute(`
      const row = document.querySelector('.qv-row[title="design/wireframe.html"]');
      const box = row.getBoundingClientRect();
      row.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, clientX: box.left + 10, clientY: box.top + 5 }));`);
    await program.session.click(
      "//div[@role='menu']//button[contains(., 'Reveal in File Explorer')]",
    );
    await until(
      () =>
        (existsSync(revealed) && readFileSync(revealed, "utf8").includes("ShowItems")) || undefined,
      "the file manager call",
    );
    expect(readFileSync(revealed, "utf8")).toContain(
      `file://${projectsRoot}/Canvas/design/wireframe.html`,
    );

    // Every designer run left a preview server running; the newest one is stopped.
    const servers = `[...document.querySelectorAll('.qv-session')].filter((s) => s.textContent.includes('npx serve design'))`;
    await execute(`${servers}.at(-1).querySelector('.qv-cancel').click()`);
    await waitFor(`return ${servers}.at(-1).textContent.includes('stopped')`);
    expect((await received("cancel_command")).length).toBeGreaterThan(0);
  });
  it("opens from the design phase's tab and fades out when closed", async () => {
    await program.session.click("button[aria-label='Close design canvas']");
    await waitFor(`return !document.querySelector('${CANVAS}')`);
    expect(await execute(`return !!document.querySelector('${TAB}')`)).toBe(false);

    await standIns.engineControl("send", {
      message: { type: "phase_change", data: { phase: "design", milestone: 1 } },
    });
    await tabSlidIn();
    expect(
      await execute(`const b = document.querySelector('${TAB}'); return [b.textContent, b.title]`),
    ).toEqual(["Open Canvas", "Open the Design Canvas"]);
    await program.session.click(TAB);
    await waitFor(`return !!document.querySelector('${CANVAS}.is-shown')`);
    await waitFor(`return !!document.querySelector('${TAB}.is-lifted')`);

    // Watched from inside the page: the overlay dims out while it stays, then goes.
    const fade = await program.session.executeAsync<Fade>(`
      const done = arguments[arguments.length - 1];
      const overlay = document.querySelector('${CANVAS}');
      let leavingAt = null;
      let duration = "";
      let lowest = 1;
      const sample = () => {
        if (!overlay.isConnected) return;
        lowest = Math.min(lowest, Number(getComputedStyle(overlay).opacity));
        setTimeout(sample, 25);
      };
      const observer = new MutationObserver(() => {
        if (leavingAt === null && overlay.classList.contains('is-leaving') &&
            !overlay.classList.contains('is-shown')) {
          leavingAt = performance.now();
          duration = getComputedStyle(overlay).transitionDuration;
          sample();
        }
        if (!overlay.isConnected) {
          observer.disconnect();
          done({
            leavingBeforeGone: leavingAt !== null,
            lowestOpacity: lowest,
            leftAfterMs: leavingAt === null ? 0 : performance.now() - leavingAt,
            fadeDuration: duration,
          });
        }
      });
      observer.observe(document.body, { subtree: true, childList: true, attributes: true });
      document.querySelector("button[aria-label='Close design canvas']").click();`);
    expect(fade.leavingBeforeGone).toBe(true);
    expect(fade.lowestOpacity).toBeLessThan(1);
    expect(fade.leftAfterMs).toBeGreaterThanOrEqual(340);
    expect(fade.fadeDuration).toBe("0.36s");
    expect(await execute(`return !!document.querySelector('${CANVAS}')`)).toBe(false);
    await waitFor(`return !document.querySelector('${TAB}.is-lifted')`);

    // Out of the design phase the tab slides away.
    await standIns.engineControl("send", {
      message: { type: "phase_change", data: { phase: "planning", milestone: 1 } },
    });
    await waitFor(`return !document.querySelector('${TAB}')`);
    await standIns.engineControl("send", {
      message: { type: "phase_change", data: { phase: "design", milestone: 1 } },
    });
    await tabSlidIn();
    await program.session.click(TAB);
    await waitFor(`return !!document.querySelector('${CANVAS}.is-shown')`);
  });

  /** The ink button's place inside the preview: distances from each edge. */
  const inkPlace = () =>
    execute<{ left: number; right: number; top: number; bottom: number }>(`
      const dock = document.querySelector('[data-testid=ink-dock]').getBoundingClientRect();
      const area = document.querySelector('.design-preview').getBoundingClientRect();
      return { left: Math.round(dock.left - area.left), right: Math.round(area.right - dock.right),
        top: Math.round(dock.top - area.top), bottom: Math.round(area.bottom - dock.bottom) };`);

  /** Presses the ink button and moves it by the given steps, one every `everyMs`, then lets go. */
  const dragInk = (steps: Array<[number, number]>, everyMs: number, restMs: number) =>
    program.session.executeAsync(
      `
      const [steps, everyMs, restMs, done] = arguments;
      const fab = document.querySelector('[data-testid=ink-dock] .ink-fab');
      const box = fab.getBoundingClientRect();
      let x = box.left + box.width / 2;
      let y = box.top + box.height / 2;
      const at = (type, buttons) => fab.dispatchEvent(new PointerEvent(type, {
        bubbles: true, pointerId: 9, isPrimary: true, button: 0, buttons, clientX: x, clientY: y }));
      at('pointerdown', 1);
      let i = 0;
      const next = () => {
        if (i === steps.length) {
          setTimeout(() => { at('pointerup', 0); fab.click(); done(); }, restMs);
          return;
        }
        x += steps[i][0];
        y += steps[i][1];
        i += 1;
        at('pointermove', 1);
        setTimeout(next, everyMs);
      };
      next();`,
      [steps, everyMs, restMs],
    );

  it("keeps the ink button where it is dragged and lands a throw on the far edge", async () => {
    await program.session.click("//button[@role='tab'][contains(., 'Preview')]");
    await waitFor(`return !!document.querySelector('${FRAME}')`);
    await waitFor("return !!document.querySelector('[data-testid=ink-dock]')");
    expect(await inkPlace()).toMatchObject({ right: 10, top: 10 });

    // Dragged down to the lower left and held still before letting go: put down, not thrown.
    const area = await execute<{ width: number; height: number }>(
      "const r = document.querySelector('.design-preview').getBoundingClientRect(); return { width: r.width, height: r.height };",
    );
    const across = -(area.width - 120);
    const down = area.height - 100;
    await dragInk(
      Array.from({ length: 10 }, () => [across / 10, down / 10]),
      20,
      200,
    );
    await eventually(async () => {
      const p = await inkPlace();
      return p.left === 10 && p.bottom === 10;
    }, "the ink button at the lower left");
    // The click that ended the drag did not open the tools.
    expect(await execute("return !!document.querySelector('.ink-toolbar')")).toBe(false);

    // It stays there while the views change, and its tools open towards the middle.
    await program.session.click("//button[@role='tab'][contains(., 'Mini Quarvel')]");
    await program.session.click("//button[@role='tab'][contains(., 'Preview')]");
    // The preview lays itself out again as it comes back; the button rides along with it.
    await eventually(async () => {
      const p = await inkPlace();
      return p.left === 10 && p.bottom === 10;
    }, "the ink button still at the lower left once the preview is back");
    await program.session.click("button[aria-label='Ink tools']");
    const sides = await execute<{ toolbar: number; fab: number }>(`
      return { toolbar: document.querySelector('.ink-toolbar').getBoundingClientRect().left,
        fab: document.querySelector('.ink-fab').getBoundingClientRect().right };`);
    expect(sides.toolbar).toBeGreaterThan(sides.fab);
    await program.session.click("button[aria-label='Ink tools']");

    // A quick flick to the right, let go while moving, carries it on to the right edge.
    await dragInk(
      Array.from({ length: 4 }, () => [40, 0]),
      16,
      0,
    );
    await eventually(async () => {
      const p = await inkPlace();
      return p.right === 10 && p.bottom === 10;
    }, "the thrown ink button at the lower right");
  });

  it("maximises the composer over the receded canvas and brings it back", async () => {
    await typeInComposer(" Keep this text");
    const text = await execute<string>(`return document.querySelector('${FIELD}').textContent`);
    expect(text).toContain("Keep this text");
    await program.session.click(".design-composer button[aria-label='Maximize']");
    const filled = await eventually(
      () =>
        execute<{ top: number; left: number; right: number; bottom: number } | null>(`
      const float = document.querySelector('.design-composer-float');
      if (!float || float.getAnimations().length > 0) return null;
      const r = float.getBoundingClientRect();
      const bar = document.querySelector('.title-bar').getBoundingClientRect().bottom;
      return { top: Math.round(r.top - bar), left: Math.round(r.left),
        right: Math.round(innerWidth - r.right), bottom: Math.round(innerHeight - r.bottom) };`),
      "the floating editor",
    );
    expect(filled).toEqual({ top: 24, left: 24, right: 24, bottom: 24 });
    expect(await execute(`return document.querySelector('${CANVAS}').className`)).toContain(
      "is-receded",
    );
    expect(await execute(`return document.querySelector('${FIELD}').textContent`)).toBe(text);
    await program.session.type(FIELD, "\uE00C");
    await waitFor(
      `return !document.querySelector('.design-composer-float') && !!document.querySelector('.design-chat ${FIELD}')`,
    );
    expect(await execute(`return document.querySelector('${FIELD}').textContent`)).toBe(text);
  });
});
