// The window frame in the real program under a window manager: the versions window, its saved
// placement, the title bar's window buttons, and links leaving through the system handler.
import { execFileSync } from "node:child_process";
import {
  chmodSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  rmSync,
  writeFileSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import {
  ensureDisplay,
  invokeScript,
  Program,
  startWindowManager,
  stopDisplay,
} from "../lib/program";
import { sendMessage } from "../lib/chat";
import { engineUrl, StandIns } from "../lib/standins";

const VERSIONS_TITLE = "Versions — NORB";

let displayName = "";
let stopWindowManager: () => void = () => undefined;

beforeAll(async () => {
  displayName = await ensureDisplay();
  stopWindowManager = await startWindowManager();
});

afterAll(() => {
  stopWindowManager();
  stopDisplay();
});

function xdo(...args: string[]): string {
  return execFileSync("xdotool", args, { env: { ...process.env, DISPLAY: displayName } })
    .toString()
    .trim();
}

/** Ids of the mapped windows whose title is exactly `title`. */
function windowsTitled(title: string): string[] {
  try {
    return xdo("search", "--onlyvisible", "--name", `^${title}$`).split("\n").filter(Boolean);
  } catch {
    return []; // xdotool exits 1 when nothing matches
  }
}

function netWmState(id: string): string {
  return execFileSync("xprop", ["-id", id, "_NET_WM_STATE"], {
    env: { ...process.env, DISPLAY: displayName },
  }).toString();
}

function position(id: string): { x: number; y: number } {
  const match = /Position: (-?\d+),(-?\d+)/.exec(xdo("getwindowgeometry", id));
  return { x: Number(match?.[1]), y: Number(match?.[2]) };
}

/** Polls `probe` until it returns something truthy; `seen` says what there was instead. */
async function until<T>(
  what: string,
  probe: () => T | Promise<T>,
  timeoutMs = 10_000,
  seen?: () => string,
) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > deadline) {
      throw new Error(`timed out waiting for ${what}${seen ? ` (${seen()})` : ""}`);
    }
    await new Promise((r) => setTimeout(r, 100));
  }
}

async function hostCall<T>(program: Program, command: string, args: Record<string, unknown> = {}) {
  const reply = await program.session.executeAsync<{ ok: boolean; value: T; error?: string }>(
    invokeScript,
    [command, args],
  );
  if (!reply.ok) throw new Error(`${command}: ${reply.error ?? JSON.stringify(reply)}`);
  return reply.value;
}

/** A real pointer click on the centre of the element matching `selector` in window `id`. */
async function click(program: Program, id: string, selector: string) {
  const box = await program.session.execute<{ x: number; y: number } | null>(
    `const e = document.querySelector(arguments[0]);
     if (!e) return null;
     const r = e.getBoundingClientRect();
     return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };`,
    [selector],
  );
  if (!box) throw new Error(`nothing matches ${selector}`);
  xdo("mousemove", "--window", id, String(box.x), String(box.y), "click", "1");
}

const openVersions = (program: Program) =>
  program.session.execute(
    "[...document.querySelectorAll('.sidebar-tab')].find((b) => b.title === 'Open Versions').click()",
  );

describe("secondary windows and the title bar", () => {
  const dataHome = mkdtempSync(join(tmpdir(), "norb-e2e-windows-"));
  let standIns: StandIns;
  let program: Program;

  /** Waits until the versions page runs: its Engine link is the second open one. */
  const versionsPageLive = () =>
    until("the versions page", async () => {
      const status = await standIns.engineControl<{ connections: Array<{ closed: boolean }> }>(
        "status",
      );
      return status.connections.filter((c) => !c.closed).length === 2;
    });

  async function launch() {
    program = await Program.launch({ dataHome });
    await program.session.waitFor("return !!document.querySelector('[data-testid=main-app]')");
  }

  beforeAll(async () => {
    standIns = await StandIns.start();
    await launch();
    // A selected project brings the right sidebar with the Versions launcher.
    await program.session.execute(
      "localStorage.setItem('norb_selected_project_id', 'p1'); location.reload();",
    );
    await program.session.waitFor("return !!document.querySelector('[data-testid=right-sidebar]')");
  });

  afterAll(async () => {
    await program?.quit();
    await standIns?.stop();
    rmSync(dataHome, { recursive: true, force: true });
  });

  it("opens the versions window once; a second request focuses it", async () => {
    await openVersions(program);
    const versions = await until("the versions window", () => windowsTitled(VERSIONS_TITLE)[0]);
    await versionsPageLive();
    const main = program.windowId();
    xdo("windowactivate", "--sync", main);
    expect(xdo("getactivewindow")).toBe(main);

    await openVersions(program);
    await until("the versions window to take the focus", () => xdo("getactivewindow") === versions);
    expect(windowsTitled(VERSIONS_TITLE)).toEqual([versions]);
    expect(await hostCall<string[]>(program, "window_list")).toEqual(["main", "versions"]);
  });

  it("saves where the versions window was left and puts it back there after a restart", async () => {
    // The page saves what it sees moving once it runs; the first test waited for that.
    const [versions] = windowsTitled(VERSIONS_TITLE);
    const outer = () =>
      hostCall<{ x: number; y: number }>(program, "window_outer_position", {
        label: "versions",
      });
    const before = await outer();
    xdo("windowmove", "--sync", versions, "333", "222");
    const moved = await until("the host to see the move", async () => {
      const now = await outer();
      return now.x !== before.x || now.y !== before.y ? now : null;
    });
    const record = await until("the placement record", () =>
      program.session.execute<{ monitor: string; rx: number; ry: number } | null>(
        `const r = JSON.parse(localStorage.getItem("norb_winplace:versions") || "null");
         return r && r.rx === arguments[0] && r.ry === arguments[1] ? r : null;`,
        [moved.x, moved.y],
      ),
    );
    expect(typeof record.monitor).toBe("string");
    const left = position(versions);
    expect(left).toEqual({ x: 333, y: 222 });

    await program.quit({ keepData: true });
    await launch();
    await program.session.waitFor("return !!document.querySelector('[data-testid=right-sidebar]')");
    await openVersions(program);
    const again = await until("the versions window", () => windowsTitled(VERSIONS_TITLE)[0]);
    expect(position(again)).toEqual(left);
  });

  it("minimizes, maximizes and restores the main window from its title bar", async () => {
    const main = program.windowId();
    xdo("windowactivate", "--sync", main);

    await click(program, main, '.title-bar__button[aria-label="Maximize"]');
    await until(
      "maximized",
      () => /MAXIMIZED_VERT.*MAXIMIZED_HORZ|MAXIMIZED_HORZ.*MAXIMIZED_VERT/.test(netWmState(main)),
      10_000,
      () =>
        `window state "${netWmState(main).trim()}", geometry ${JSON.stringify(program.geometry())}`,
    );
    await program.session.waitFor(
      "return !!document.querySelector('.title-bar__button[aria-label=Restore]')",
    );
    expect(program.geometry()).toEqual({ width: 1920, height: 1080 });

    await click(program, main, '.title-bar__button[aria-label="Restore"]');
    await until("restored", () => !netWmState(main).includes("MAXIMIZED"));
    await program.session.waitFor(
      "return !!document.querySelector('.title-bar__button[aria-label=Maximize]')",
    );

    await click(program, main, '.title-bar__button[aria-label="Minimize"]');
    await until("minimized", () => netWmState(main).includes("_NET_WM_STATE_HIDDEN"));
    await hostCall(program, "window_unminimize");
    await until("shown again", () => !netWmState(main).includes("_NET_WM_STATE_HIDDEN"));
  });

  it("closes the versions window, then the program, from their title bars", async () => {
    // The window reopened after the restart; its page draws the title bar once it runs.
    await versionsPageLive();
    const [versions] = windowsTitled(VERSIONS_TITLE);
    xdo("windowactivate", "--sync", versions);
    // The versions page is not the driver's; find the button by its place: the last 46 px.
    const width = Number(/Geometry: (\d+)x/.exec(xdo("getwindowgeometry", versions))?.[1]);
    xdo("mousemove", "--window", versions, String(width - 23), "19", "click", "1");
    await until("the versions window to go", () => windowsTitled(VERSIONS_TITLE).length === 0);
    expect(await hostCall<string[]>(program, "window_list")).toEqual(["main"]);
    await until(
      "the main window to have the focus",
      () => xdo("getactivewindow") === program.windowId(),
    );

    const main = program.windowId();
    await click(program, main, '.title-bar__button[aria-label="Close"]');
    await until("the main window to go", () => windowsTitled("NORB").length === 0);
  });

  it("closing the main window closes the versions window with it and ends the program", async () => {
    await program.quit({ keepData: true });
    await launch();
    await program.session.waitFor("return !!document.querySelector('[data-testid=right-sidebar]')");
    await openVersions(program);
    await until("the versions window", () => windowsTitled(VERSIONS_TITLE)[0]);
    await versionsPageLive();
    const pid = program.pid();

    const main = program.windowId();
    xdo("windowactivate", "--sync", main);
    await click(program, main, '.title-bar__button[aria-label="Close"]');
    await until(
      "both windows to go",
      () => windowsTitled("NORB").length === 0 && windowsTitled(VERSIONS_TITLE).length === 0,
    );
    await until("the program to end", () => !existsSync(`/proc/${pid}/status`) || zombie(pid));
  });
});

/** Ended, waiting only for its parent to collect it. */
function zombie(pid: number): boolean {
  try {
    return /^State:\s+Z/m.test(readFileSync(`/proc/${pid}/status`, "utf8"));
  } catch {
    return true;
  }
}

describe("links in messages", () => {
  const dataHome = mkdtempSync(join(tmpdir(), "norb-e2e-links-"));
  const bin = join(dataHome, "bin");
  const opened = join(dataHome, "opened.txt");
  const url = "https://example.test/guide?from=chat";
  let standIns: StandIns;
  let program: Program;

  beforeAll(async () => {
    // The host hands web addresses to xdg-open; this one only writes down what it was given.
    mkdirSync(bin);
    writeFileSync(join(bin, "xdg-open"), `#!/bin/sh\nprintf '%s\\n' "$@" >> '${opened}'\n`);
    chmodSync(join(bin, "xdg-open"), 0o755);

    standIns = await StandIns.start({ engineEnv: { SIM_PACE_MS: "0" } });
    await standIns.signIn(dataHome);
    const response = await fetch(`${engineUrl}/api/projects`, {
      method: "POST",
      headers: { "content-type": "application/json" },
      body: JSON.stringify({ name: "Links", path: join(dataHome, "projects") }),
    });
    const project = (await response.json()) as { id: string };
    await standIns.engineControl("scenario", {
      scenario: {
        name: "link",
        steps: [
          { do: "agent_start" },
          { do: "say", text: `Read [the guide](${url}) first.` },
          { do: "agent_done" },
        ],
      },
    });
    program = await Program.launch({ dataHome, env: { PATH: `${bin}:${process.env.PATH}` } });
    await program.session.waitFor(
      "return document.querySelector('.account-button')?.innerText.includes('demo')",
      15_000,
    );
    await program.session.execute(
      "localStorage.setItem('norb_selected_project_id', arguments[0]); location.reload();",
      [project.id],
    );
    await program.session.waitFor("return !!document.querySelector('.chat-input textarea')");
  });

  afterAll(async () => {
    await program?.quit();
    await standIns?.stop();
    rmSync(dataHome, { recursive: true, force: true });
  });

  it("opens a clicked link through the system handler and stays on the app's page", async () => {
    const main = program.windowId();
    xdo("windowactivate", "--sync", main);
    await sendMessage(program, "where is the guide?");
    // The link is clicked where it rests: while the reply is revealed and the turn ends, rows
    // still grow and the list follows its end.
    await program.session
      .waitFor(
        `const link = document.querySelector('a[href="${url}"]');
       return link && link.closest('.message-row').innerText.includes('first.')
         && !document.querySelector('.md-fade-word, .dots-loader')`,
      )
      .catch(async (e) => {
        console.log(
          await program.session.execute("return document.querySelector('.message-list').outerHTML"),
        );
        throw e;
      });
    await until("the link to stay put", async () => {
      const where = () =>
        program.session.execute<string>(
          `return JSON.stringify(document.querySelector('a[href="${url}"]').getBoundingClientRect())`,
        );
      const before = await where();
      await new Promise((r) => setTimeout(r, 300));
      return before === (await where());
    });
    const page = await program.session.url();

    await click(program, main, `a[href="${url}"]`);
    const lines = await until("the handler to run", () =>
      existsSync(opened) ? readFileSync(opened, "utf8").trim().split("\n") : null,
    ).catch(async (e) => {
      console.log(xdo("getmouselocation"), "active", xdo("getactivewindow"), "main", main);
      console.log(await program.session.execute("return document.activeElement?.outerHTML"));
      throw e;
    });
    expect(lines).toEqual([url]);
    expect(await program.session.url()).toBe(page);
  });
});
