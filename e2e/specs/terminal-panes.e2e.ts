// Terminal panes in the real program: real shells behind the widgets, the
// layout and screen text kept across a reload, the Engine's questions about
// the terminals, RUN from the chat, and no shell left behind by a killed pane.
import { chmodSync, mkdirSync, mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { launchSignedIn, openProject } from "../lib/chat";
import { type Program, stopDisplay } from "../lib/program";
import { engineUrl, StandIns } from "../lib/standins";
import { SHOWN_PANES, terminalScreenHelpers } from "../lib/terminalScreen";
import { alive, until } from "../lib/wait";
import { Keys } from "../lib/webdriver";

/** Waits until `check` holds. */
const waitUntil = (check: () => boolean | Promise<boolean>, what: string) =>
  until(async () => ((await check()) ? true : undefined), what);

afterAll(() => stopDisplay());

const TERMINAL_BUTTON = ".status-bar__button[title^='Toggle terminal']";
const VISIBLE_INPUT = ".terminal-group:not([style*='none']) .xterm-helper-textarea";

/** Text on screen of the shown panes, one string per pane, in order. */
const screensScript = `${terminalScreenHelpers}
  return [...document.querySelectorAll(${JSON.stringify(SHOWN_PANES)})].map((e) => screenOf(paneOf(e)));`;

interface Received {
  connections: Array<{ messages: Array<{ type: string; data?: Record<string, unknown> }> }>;
}

describe("terminal panes", () => {
  let standIns: StandIns;
  let program: Program;
  let folder: string;
  // The host hands web addresses to xdg-open; this one only writes down what it was given.
  const bin = mkdtempSync(join(tmpdir(), "norb-terminal-bin-"));
  const opened = join(bin, "opened.txt");

  const screens = () => program.session.execute<string[]>(screensScript);
  const waitForScreen = (pane: number, pattern: RegExp) =>
    waitUntil(
      async () => pattern.test((await screens())[pane] ?? ""),
      `pane ${pane} to show ${pattern}`,
    );
  const typeInto = async (pane: number, text: string) => {
    await program.session.execute(
      `window.__typeTarget = document.querySelectorAll(${JSON.stringify(VISIBLE_INPUT)})[${pane}];
       window.__typeTarget.setAttribute('data-type-target', '1');
       document.querySelectorAll('[data-type-target]').forEach((e) => e !== window.__typeTarget && e.removeAttribute('data-type-target'));`,
    );
    await program.session.type("[data-type-target]", text);
  };
  const stored = (key: string) =>
    program.session.execute<string | null>(`return localStorage.getItem(${JSON.stringify(key)});`);

  /** Sends an Engine request to the window and returns its answer. */
  async function ask(
    message: { type: string; data: Record<string, unknown> },
    answerType: string,
  ): Promise<Record<string, unknown>> {
    await standIns.engineControl("send", { message });
    let answer: Record<string, unknown> | undefined;
    await waitUntil(
      async () => {
        const received = (await fetch(`${engineUrl}/__sim/received`).then((r) =>
          r.json(),
        )) as Received;
        answer = received.connections
          .flatMap((c) => c.messages)
          .find(
            (m) => m.type === answerType && m.data?.request_id === message.data.request_id,
          )?.data;
        return answer !== undefined;
      },
      `${answerType} for ${String(message.data.request_id)}`,
    );
    return answer ?? {};
  }

  beforeAll(async () => {
    standIns = await StandIns.start({ engineEnv: { SIM_PACE_MS: "5" } });
    folder = mkdtempSync(join(tmpdir(), "norb-terminal-project-"));
    const response = await fetch(`${engineUrl}/api/projects`, {
      method: "POST",
      headers: { "content-type": "application/json" },
      body: JSON.stringify({ name: "Shells", description: "", path: folder }),
    });
    const project = (await response.json()) as { id: string; path: string };
    // The Engine names the project's folder; the shells need it to exist.
    folder = project.path;
    mkdirSync(folder, { recursive: true });
    await standIns.engineControl(`projects/${project.id}/messages`, {
      messages: [
        { role: "user", content: "Where am I?" },
        {
          role: "assistant",
          content: [{ type: "text", content: "Run this:\n\n```terminal\npwd > where.txt\n```" }],
        },
      ],
    });
    writeFileSync(join(bin, "xdg-open"), `#!/bin/sh\nprintf '%s\\n' "$@" >> '${opened}'\n`);
    chmodSync(join(bin, "xdg-open"), 0o755);
    program = await launchSignedIn(standIns, {
      SHELL: "/bin/sh",
      PATH: `${bin}:${process.env.PATH ?? ""}`,
    });
    await openProject(program, "Shells");
  }, 60_000);
  afterAll(async () => {
    await program?.quit();
    await standIns?.stop();
  });

  it("opens from the status bar, runs what is typed and shows its output", async () => {
    await program.session.click(TERMINAL_BUTTON);
    await program.session.waitFor(
      `return !!document.querySelector(${JSON.stringify(VISIBLE_INPUT)})`,
    );
    await waitForScreen(0, /[$#]\s*$/m);
    await typeInto(0, "echo hi\uE007");
    await waitForScreen(0, /^hi\s*$/m);
    // A canvas only where the host draws with a graphics device: without one, WebGL is
    // rasterised on the CPU and costs a flood of output more than the widget's DOM rows.
    const drawing = await program.session.execute<{ hardware: boolean; canvas: boolean }>(
      `return { hardware: window.__NORB_BRIDGE__.hardwareGraphics,
        canvas: !!document.querySelector(${JSON.stringify(`${SHOWN_PANES} .xterm-screen canvas`)}) };`,
    );
    expect(drawing.canvas).toBe(drawing.hardware);
  });

  it("answers the Engine's list and read requests with the typed command and its output", async () => {
    const list = await ask(
      { type: "terminal_list_request", data: { request_id: "list-1" } },
      "terminal_list_result",
    );
    expect(list).toMatchObject({
      dock_open: true,
      viewing_agent_terminal: false,
      terminals: [
        {
          id: "pane-1",
          title: "Terminal 1",
          active: true,
          running: true,
          tracked_commands: 1,
          recent: [{ command: "echo hi", output_first_lines: ["hi"] }],
        },
      ],
    });
    const read = await ask(
      { type: "terminal_read_request", data: { request_id: "read-1", terminal_id: "pane-1" } },
      "terminal_read_result",
    );
    expect(read).toMatchObject({
      found: true,
      id: "pane-1",
      tracked_commands: 1,
      entries: [{ command: "echo hi", output: "hi" }],
    });
  });

  it("Ctrl+C interrupts the program in the foreground and spares the background jobs", async () => {
    await typeInto(0, "sleep 300 & echo bg=$!\uE007");
    await waitForScreen(0, /^bg=\d+\s*$/m);
    const job = Number(/^bg=(\d+)\s*$/m.exec((await screens())[0] ?? "")?.[1]);
    await typeInto(0, "python3 -q\uE007");
    await waitForScreen(0, /^>>>\s*$/m);
    await typeInto(0, "import time; print('SLEE' + 'PING'); time.sleep(60)\uE007");
    await waitForScreen(0, /^SLEEPING\s*$/m);
    // Python handles the signal itself: the REPL stays and still answers.
    await program.session.keys([Keys.control, "c"]);
    await waitForScreen(0, /^KeyboardInterrupt\s*$/m);
    await typeInto(0, "print(6 * 7)\uE007");
    await waitForScreen(0, /^42\s*$/m);
    await typeInto(0, "exit()\uE007");
    await typeInto(0, "echo back=yes\uE007");
    await waitForScreen(0, /^back=yes\s*$/m);
    // At the prompt the shell gets a fresh line; the job started with & runs on.
    await program.session.keys([Keys.control, "c"]);
    await typeInto(0, "echo job=$(kill -0 " + job + " && echo alive)\uE007");
    await waitForScreen(0, /^job=alive\s*$/m);
    expect(alive(job)).toBe(true);
  });

  it("gives wide characters the cells the shell's own terminal gives them", async () => {
    // Typed as octal escapes of their UTF-8 bytes: the typed line stays plain text.
    await typeInto(0, "printf 'w=[\\344\\270\\255\\360\\237\\230\\200]\\n'\uE007");
    await waitForScreen(0, /^w=\[中😀\]\s*$/m);
    // w, =, [, two cells each for the two wide characters, then ] in the eighth cell.
    const closing = await program.session.execute<string | undefined>(
      `const buffer = window.__norbTerminals.get("pane-1").buffer.active;
       for (let y = buffer.length - 1; y >= 0; y -= 1) {
         const line = buffer.getLine(y);
         if (line?.translateToString(true).startsWith("w=[")) return line.getCell(7)?.getChars();
       }`,
    );
    expect(closing).toBe("]");
  });

  it("opens a hyperlink a program prints when it is clicked", async () => {
    // OSC 8: the text LINK stands for the address, as ls --hyperlink and compilers print it.
    await typeInto(
      0,
      "clear; printf '\\033]8;;https://example.test/osc8\\033\\\\LINK\\033]8;;\\033\\\\\\n'\uE007",
    );
    await waitForScreen(0, /^LINK\s*$/m);
    const point = await program.session.execute<{ x: number; y: number }>(
      `${terminalScreenHelpers}
       const element = document.querySelector(${JSON.stringify(SHOWN_PANES)});
       const term = paneOf(element);
       const rows = screenOf(term).split("\\n");
       const row = rows.findIndex((line) => /^LINK\\s*$/.test(line));
       const box = element.querySelector(".xterm-screen").getBoundingClientRect();
       const width = box.width / term.cols, height = box.height / term.rows;
       return { x: box.left + width * 1.5, y: box.top + height * (row + 0.5) };`,
    );
    await program.session.clickAt(point.x, point.y);
    await waitUntil(() => {
      try {
        return readFileSync(opened, "utf8").includes("https://example.test/osc8");
      } catch {
        return false;
      }
    }, "the hyperlink handed to the system's browser");
  });

  it("splits, and dragging the divider moves width from one pane to the other", async () => {
    await program.session.click("[title='Split terminal']");
    await waitUntil(async () => (await screens()).length === 2, "two panes shown");
    await waitForScreen(1, /[$#]\s*$/m);
    const widths = () =>
      program.session.execute<number[]>(
        `return [...document.querySelectorAll('.terminal-group:not([style*="none"]) .terminal-pane')].map((p) => p.getBoundingClientRect().width);`,
      );
    const [before] = await widths();
    await program.session.execute(`
      const divider = document.querySelector('.terminal-group:not([style*="none"]) .terminal-divider');
      const box = divider.getBoundingClientRect();
      const at = (type, x) => divider.dispatchEvent(new PointerEvent(type, {
        bubbles: true, pointerId: 1, isPrimary: true, clientX: x, clientY: box.top + 10, button: 0 }));
      at('pointerdown', box.left);
      at('pointermove', box.left + 100);
      at('pointermove', box.left + 200);
      at('pointerup', box.left + 200);`);
    await waitUntil(
      async () => ((await widths())[0] ?? 0) > (before ?? 0) + 150,
      `the first pane wider than ${before}: ${JSON.stringify(await widths())} ${await stored("norb_terminals")}`,
    );
    // The wider pane's shell hears of its new size.
    await typeInto(0, "stty size\uE007");
    await waitForScreen(0, /^\d+ \d+\s*$/m);
  });

  it("a reload brings back the groups, their sizes and old text, with fresh shells", async () => {
    // A full-screen program's screen and modes stay behind: the fresh shell gets text only.
    await typeInto(1, "printf '\\033[?1049h\\033[?1000h\\033[?1hZ'\uE007");
    await waitForScreen(1, /^Z/m);
    await typeInto(0, "echo pid=$$\uE007");
    await waitForScreen(0, /^pid=\d+\s*$/m);
    const oldPid = Number(/^pid=(\d+)\s*$/m.exec((await screens())[0] ?? "")?.[1]);
    const layoutBefore = JSON.parse((await stored("norb_terminals")) ?? "{}");
    await waitUntil(
      async () => ((await stored("norb_terminal_scrollback")) ?? "").includes(`pid=${oldPid}`),
      "screen text saved",
    );
    await program.session.execute("location.reload();");
    await program.session.waitFor(
      `return !!document.querySelector(${JSON.stringify(VISIBLE_INPUT)})`,
      15_000,
    );
    expect(JSON.parse((await stored("norb_terminals")) ?? "{}")).toEqual(layoutBefore);
    await waitUntil(async () => (await screens()).length === 2, "both panes back after the reload");
    // The old prompt comes back with the text; the new shell's own prompt follows it.
    await waitForScreen(0, new RegExp(`^pid=${oldPid}\\s*\\n[$#]\\s*\\n[$#]\\s*$`, "m"));
    await waitForScreen(1, /[$#]\s*$/m);
    const restoredModes = await program.session.execute<unknown>(
      `const term = window.__norbTerminals.get("pane-2");
       return { buffer: term.buffer.active.type, mouse: term.modes.mouseTrackingMode,
         cursorKeys: term.modes.applicationCursorKeysMode };`,
    );
    expect(restoredModes).toEqual({ buffer: "normal", mouse: "none", cursorKeys: false });
    // The shell behind the restored pane is a new one, and the old one is gone.
    await typeInto(0, "echo again=$$\uE007");
    await waitForScreen(0, /^again=\d+\s*$/m);
    const newPid = Number(/^again=(\d+)\s*$/m.exec((await screens())[0] ?? "")?.[1]);
    expect(newPid).not.toBe(oldPid);
    await waitUntil(async () => !alive(oldPid), "the shell from before the reload to end");
    const restored = await ask(
      {
        type: "terminal_read_request",
        data: { request_id: "read-2", terminal_id: "pane-1", whole_buffer: true },
      },
      "terminal_read_result",
    );
    expect(restored.whole).toMatch(new RegExp(`^pid=${oldPid}$`, "m"));
  });

  it("RUN in a chat reply runs its command in the project's folder", async () => {
    await program.session.clickWhenUncovered(".md-terminal-run");
    await waitUntil(async () => {
      try {
        return readFileSync(join(folder, "where.txt"), "utf8").trim() === folder;
      } catch {
        return false;
      }
    }, "where.txt written by the RUN command");
  });

  it("killing a pane ends its shell", async () => {
    await program.session.execute(
      `document.querySelector('.terminal-list__row[data-pane-id="pane-3"]').click();`,
    );
    await typeInto(0, "echo victim=$$\uE007");
    await waitForScreen(0, /^victim=\d+\s*$/m);
    const pid = Number(/^victim=(\d+)\s*$/m.exec((await screens())[0] ?? "")?.[1]);
    expect(alive(pid)).toBe(true);
    // A job in a process group of its own, which would keep a port open after the pane.
    await typeInto(0, "sleep 302 & echo job=$!\uE007");
    await waitForScreen(0, /^job=\d+\s*$/m);
    const job = Number(/^job=(\d+)\s*$/m.exec((await screens())[0] ?? "")?.[1]);
    expect(alive(job)).toBe(true);
    await program.session.execute(
      `document.querySelector('.terminal-list__row[data-pane-id="pane-3"] [title="Kill terminal"]').click();`,
    );
    await waitUntil(async () => !alive(pid), "the killed pane's shell to end");
    await waitUntil(async () => !alive(job), "the killed pane's background job to end");
    const scrollback = JSON.parse((await stored("norb_terminal_scrollback")) ?? "{}");
    expect(Object.keys(scrollback)).not.toContain("pane-3");
  });

  it("keeps saved screen text well inside the page's storage limit", async () => {
    // Fills a probe key until the origin's storage refuses, in characters.
    const limit = await program.session.execute<number>(`
      let low = 0, high = 64 * 1024 * 1024;
      while (high - low > 1024) {
        const mid = Math.floor((low + high) / 2);
        try { localStorage.setItem('norb_probe', 'x'.repeat(mid)); low = mid; }
        catch { high = mid; }
        localStorage.removeItem('norb_probe');
      }
      const used = Object.keys(localStorage).reduce((n, k) => n + k.length + localStorage.getItem(k).length, 0);
      return low + used;`);
    console.log(`[terminal-panes] local storage holds about ${limit} characters per origin`);
    // The cap of saved screen text leaves more than half of it to drafts and settings.
    expect(1_000_000).toBeLessThan(limit / 2);
  });
});
