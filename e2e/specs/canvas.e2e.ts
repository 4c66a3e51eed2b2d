// The design canvas in the real program against the stand-in Engine: the designer writes a
// wireframe then a mock, the preview follows with its picker, picks become pills and glows,
// ink goes out with the message, a quick stop takes the message back, the file browser
// follows the writes and reveals files, and the preview frame cannot reach the host bridge.
import { chmodSync, mkdtempSync, readFileSync, writeFileSync, existsSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { createProject, launchSignedIn, openProject } from "../lib/chat";
import { ensureDisplay, type Program, stopDisplay } from "../lib/program";
import { StandIns } from "../lib/standins";
import { until } from "../lib/wait";

afterAll(() => stopDisplay());

interface Received {
  type: string;
  data?: Record<string, unknown>;
}

const FIELD = "[data-testid=design-composer-field]";
const FRAME = "iframe.design-frame";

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
      "file:///tmp/norb-e2e-projects/Canvas/design/wireframe.html",
    );

    // Every designer run left a preview server running; the newest one is stopped.
    const servers = `[...document.querySelectorAll('.qv-session')].filter((s) => s.textContent.includes('npx serve design'))`;
    await execute(`${servers}.at(-1).querySelector('.qv-cancel').click()`);
    await waitFor(`return ${servers}.at(-1).textContent.includes('stopped')`);
    expect((await received("cancel_command")).length).toBeGreaterThan(0);
  });
});
