import { execFile } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { promisify } from "node:util";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { endpointEnv, engineUrl } from "../lib/endpoints";
import { ensureDisplay, Program, programPath, runtimeDir, stopDisplay } from "../lib/program";
import { alive } from "../lib/wait";

const run = promisify(execFile);
afterAll(() => stopDisplay());

describe("second launch", () => {
  let program: Program;
  beforeAll(async () => {
    program = await Program.launch();
    await program.session.waitFor("return !!window.__norbHost");
    await program.session.execute(
      `window.__links = [];
       window.__norbHost.listen("deep-link-url", (url) => window.__links.push(url));`,
    );
  });
  afterAll(() => program.quit());

  async function launchAgain(...args: string[]) {
    const display = await ensureDisplay();
    const started = Date.now();
    await run(programPath, args, {
      timeout: 10_000,
      env: {
        ...process.env,
        ...endpointEnv,
        DISPLAY: display,
        XDG_DATA_HOME: program.dataHome,
        XDG_RUNTIME_DIR: runtimeDir(program.dataHome),
      },
    });
    return Date.now() - started;
  }

  it("hands deep links to the running copy in order, unchanged, and exits", async () => {
    await launchAgain("norb://auth?code=abc%2F123&x=1");
    await launchAgain("--verbose", "NORB://fix?deploy=1&project=p", "norb:/", "norb://");
    const links = await program.session.waitFor<string[]>(
      "return window.__links.length >= 2 && window.__links",
    );
    expect(links).toEqual(["norb://auth?code=abc%2F123&x=1", "norb://"]);
  });

  it("holds deep links present at start for the main window", async () => {
    expect(
      await program.session.executeAsync(
        `const [done] = arguments; window.__norbHost.invoke("deep_link_get_current").then(done);`,
      ),
    ).toEqual([]);
  });
});

describe("Engine supervision", () => {
  const sidecar = join(programPath, "..", "sidecar");

  it.skipIf(!existsSync(join(sidecar, "dist", "index.js")))(
    "starts the Engine beside the program and ends its whole tree at exit",
    async () => {
      const program = await Program.launch({ env: { NORB_EXTERNAL_ENGINE: "0" } });
      const logPath = join(program.dataHome, "com.norb.app", "sidecar-launch.log");
      let log = "";
      for (let i = 0; i < 100 && !/spawned pid \d+/.test(log); i += 1) {
        await new Promise((r) => setTimeout(r, 100));
        log = existsSync(logPath) ? readFileSync(logPath, "utf8") : "";
      }
      expect(log).toContain(`[sidecar] using ${sidecar}`);
      const pid = Number(/\[sidecar\] spawned pid (\d+)/.exec(log)?.[1]);
      expect(alive(pid)).toBe(true);
      // The page reaches the Engine it started.
      const status = await program.session.executeAsync(
        `const [done] = arguments;
         const poll = () => fetch(${JSON.stringify(`${engineUrl}/api/projects`)})
           .then((r) => done(r.status), () => setTimeout(poll, 100));
         poll();`,
      );
      expect(status).toBe(200);
      await program.quit();
      for (let i = 0; i < 50 && alive(pid); i += 1) await new Promise((r) => setTimeout(r, 100));
      expect(alive(pid)).toBe(false);
    },
  );
});
