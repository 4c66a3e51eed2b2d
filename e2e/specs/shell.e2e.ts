import { createServer, type Server } from "node:http";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { freePort, invokeScript, Program, stopDisplay } from "../lib/program";

afterAll(() => stopDisplay());

describe("main window", () => {
  let program: Program;
  beforeAll(async () => {
    program = await Program.launch();
  });
  afterAll(() => program.quit());

  it("opens titled NORB, undecorated, at 1280 x 800, on the app's own origin", async () => {
    expect(await program.session.title()).toBe("NORB");
    expect(await program.session.url()).toMatch(/^norb-app:\/\/localhost\//);
    // Motif hints with decorations 0: the window manager draws no frame.
    expect(program.xprop("_MOTIF_WM_HINTS")).toMatch(/= 0x2, 0x0, 0x0/);
    expect(program.xprop("WM_NORMAL_HINTS")).toMatch(/minimum size: 900 by 600/);
    expect(program.geometry()).toEqual({ width: 1280, height: 800 });
  });

  it("renders the main application root and drops the start-up drag strip", async () => {
    await program.session.waitFor("return !!document.querySelector('[data-testid=main-app]')");
    expect(await program.session.execute("return !!document.getElementById('preboot-drag')")).toBe(
      false,
    );
    expect(
      await program.session.execute(
        "return !!document.querySelector('.title-bar [data-drag-region], .title-bar[data-drag-region]')",
      ),
    ).toBe(true);
  });

  it("keeps its content policy: no inline script runs, no frame from the open web", async () => {
    const outcome = await program.session.executeAsync<{ ran: boolean; blocked: string[] }>(
      `const [done] = arguments;
       const blocked = [];
       document.addEventListener("securitypolicyviolation", (e) => blocked.push(e.violatedDirective));
       window.__inlineRan = false;
       const script = document.createElement("script");
       script.textContent = "window.__inlineRan = true";
       document.body.append(script);
       const frame = document.createElement("iframe");
       frame.src = "https://example.invalid/";
       document.body.append(frame);
       setTimeout(() => { frame.remove(); done({ ran: window.__inlineRan, blocked }); }, 300);`,
    );
    expect(outcome.ran).toBe(false);
    expect(outcome.blocked.map((directive) => directive.replace(/-elem$/, "")).sort()).toEqual([
      "frame-src",
      "script-src",
    ]);
  });

  it("answers host commands through the bridge, with errors as strings", async () => {
    expect(await program.session.executeAsync(invokeScript, ["app_version", {}])).toEqual({
      ok: true,
      value: "0.2.26",
    });
    expect(await program.session.executeAsync(invokeScript, ["no_such_command", {}])).toEqual({
      ok: false,
      error: "unknown host command: no_such_command",
    });
  });

  it("refuses host commands from a frame of another origin", async () => {
    const port = await freePort();
    const server: Server = createServer((_req, res) => {
      res.setHeader("content-type", "text/html");
      res.end(`<script>
        let canSeeBridge;
        try { canSeeBridge = !!parent.__NORB_BRIDGE__; } catch { canSeeBridge = false; }
        const post = (result) => parent.postMessage({ canSeeBridge, result }, "*");
        window.webkit.messageHandlers.norb
          .postMessage({ token: "guess", command: "app_version", args: {} })
          .then((reply) => post(JSON.parse(reply)), (error) => post({ thrown: String(error) }));
      </script>`);
    });
    await new Promise<void>((r) => server.listen(port, "127.0.0.1", r));
    try {
      const outcome = await program.session.executeAsync<{
        canSeeBridge: boolean;
        result: { ok: boolean; error?: string };
      }>(
        `const [url, done] = arguments;
         window.addEventListener("message", (event) => done(event.data), { once: true });
         const frame = document.createElement("iframe");
         frame.src = url;
         document.body.appendChild(frame);`,
        [`http://127.0.0.1:${port}/`],
      );
      expect(outcome.canSeeBridge).toBe(false);
      expect(outcome.result.ok).toBe(false);
      expect(outcome.result.error).toMatch(/^Refused/);
    } finally {
      server.close();
    }
  });
});

describe("web storage", () => {
  it("keeps a localStorage value across a restart", async () => {
    const dataHome = mkdtempSync(join(tmpdir(), "norb-e2e-storage-"));
    try {
      const first = await Program.launch({ dataHome });
      await first.session.execute("localStorage.setItem('norb_e2e_probe', 'kept')");
      // Give WebKit's storage process a moment to write before the program ends.
      await new Promise((r) => setTimeout(r, 800));
      await first.quit();
      const second = await Program.launch({ dataHome });
      expect(await second.session.execute("return localStorage.getItem('norb_e2e_probe')")).toBe(
        "kept",
      );
      await second.quit();
    } finally {
      rmSync(dataHome, { recursive: true, force: true });
    }
  });
});
