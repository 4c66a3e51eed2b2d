// Starts the real program in a real WebKit window under a virtual display,
// driven through WebKitWebDriver.
import { type ChildProcess, execFile, execFileSync, spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, openSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { connect, createServer } from "node:net";
import { tmpdir } from "node:os";
import { basename, join, resolve } from "node:path";
import { promisify } from "node:util";
import { endpointEnv, parallelFiles } from "./endpoints";
import { WebDriverSession } from "./webdriver";
import { windowPicture } from "./windowPicture";

export const repoRoot = resolve(import.meta.dirname, "..", "..");
export const programPath = process.env.NORB_PROGRAM ?? join(repoRoot, "build", "host", "norb");

export function freePort(): Promise<number> {
  return new Promise((resolvePort, reject) => {
    const server = createServer();
    server.listen(0, "127.0.0.1", () => {
      const address = server.address();
      server.close(() =>
        typeof address === "object" && address
          ? resolvePort(address.port)
          : reject(new Error("no port")),
      );
    });
  });
}

async function waitForHttp(url: string, timeoutMs: number): Promise<void> {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    if (
      await fetch(url).then(
        () => true,
        () => false,
      )
    )
      return;
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`nothing answers at ${url}`);
}

let display: { process?: ChildProcess; name: string } | undefined;

/**
 * A display for the program: a virtual display of this worker's own, of a known size with only
 * our window manager on it (a window search by title must find only this run's windows, and a
 * desktop's own manager would place and size windows its way). NORB_E2E_DISPLAY names one to
 * watch the specs on instead, when spec files take turns.
 */
export async function ensureDisplay(): Promise<string> {
  if (display) return display.name;
  const watched = process.env.NORB_E2E_DISPLAY;
  if (watched && parallelFiles === 1) {
    display = { name: watched };
    return display.name;
  }
  // Xvfb picks a free display number itself and writes it to the given descriptor.
  const xvfb = spawn(
    "Xvfb",
    ["-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
    { stdio: ["ignore", "ignore", "ignore", "pipe"] },
  );
  const number = await new Promise<string>((resolveNumber, reject) => {
    let text = "";
    const timer = setTimeout(() => reject(new Error("Xvfb did not start")), 10_000);
    xvfb.stdio[3]?.on("data", (chunk: Buffer) => {
      text += chunk.toString();
      if (text.includes("\n")) {
        clearTimeout(timer);
        resolveNumber(text.trim());
      }
    });
    xvfb.on("exit", (code) => {
      clearTimeout(timer);
      reject(new Error(`Xvfb exited (${code}) before it started`));
    });
  });
  const name = `:${number}`;
  display = { process: xvfb, name };
  for (let i = 0; i < 100; i += 1) {
    try {
      execFileSync("xdpyinfo", ["-display", name], { stdio: "ignore" });
      return name;
    } catch {
      await new Promise((r) => setTimeout(r, 50));
    }
  }
  throw new Error("Xvfb did not start");
}

export function stopDisplay(): void {
  display?.process?.kill();
  display = undefined;
}

function displayHasWindowManager(name: string): boolean {
  try {
    const out = execFileSync("xprop", ["-display", name, "-root", "_NET_SUPPORTING_WM_CHECK"], {
      stdio: ["ignore", "pipe", "ignore"],
    }).toString();
    return out.includes("window id");
  } catch {
    return false;
  }
}

/**
 * Runs a small EWMH window manager on the display (when it has none), so minimize, maximize and
 * focus requests have someone to act on them. Returns the routine that stops it.
 */
export async function startWindowManager(): Promise<() => void> {
  const name = await ensureDisplay();
  if (displayHasWindowManager(name)) return () => undefined;
  const dir = mkdtempSync(join(tmpdir(), "norb-e2e-wm-"));
  const config = join(dir, "jwmrc");
  writeFileSync(config, '<?xml version="1.0"?><JWM><FocusModel>click</FocusModel></JWM>\n');
  const wm = spawn("jwm", ["-display", name, "-f", config], {
    stdio: ["ignore", "ignore", "pipe"],
  });
  let stderr = "";
  wm.stderr?.on("data", (chunk: Buffer) => (stderr += chunk.toString()));
  let failure: string | undefined;
  wm.on("error", (error) => (failure = error.message));
  wm.on("exit", (code, signal) => (failure ??= `it exited (${signal ?? code})`));
  const stop = () => {
    wm.kill();
    rmSync(dir, { recursive: true, force: true });
  };
  // A loaded CI machine can take seconds to run the first client on a fresh display.
  const deadline = Date.now() + 30_000;
  while (Date.now() < deadline && !failure) {
    if (displayHasWindowManager(name)) return stop;
    await new Promise((r) => setTimeout(r, 50));
  }
  stop();
  const said = stderr.trim() ? `; it said: ${stderr.trim()}` : "";
  throw new Error(`the window manager (jwm) did not start: ${failure ?? "timed out"}${said}`);
}

export interface ProgramOptions {
  /** Data home shared across launches (to test persistence); a fresh one when absent. */
  dataHome?: string;
  env?: Record<string, string>;
  /** A file that receives the driver's and the program's standard error (the host log). */
  stderrFile?: string;
}

/** A private runtime folder per data home, so the single-instance socket is the test's own. */
export function runtimeDir(dataHome: string): string {
  const dir = join(dataHome, "runtime");
  mkdirSync(dir, { recursive: true, mode: 0o700 });
  return dir;
}

/**
 * The browser's hand-off of a deep link: a second start of the program with the link as its
 * argument, which passes it to the running copy on `dataHome` and ends.
 */
export async function openDeepLink(dataHome: string, url: string): Promise<void> {
  await promisify(execFile)(programPath, [url], {
    timeout: 15_000,
    env: {
      ...process.env,
      DISPLAY: await ensureDisplay(),
      XDG_DATA_HOME: dataHome,
      XDG_CONFIG_HOME: join(dataHome, "config"),
      XDG_RUNTIME_DIR: runtimeDir(dataHome),
      // Should the link not reach the running copy, this start must not replace the Engine.
      NORB_EXTERNAL_ENGINE: "1",
    },
  });
}

/** One launch of the program under WebKitWebDriver. */
export class Program {
  private constructor(
    readonly session: WebDriverSession,
    private readonly driver: ChildProcess,
    readonly dataHome: string,
    private readonly ownsDataHome: boolean,
  ) {}

  static async launch(options: ProgramOptions = {}): Promise<Program> {
    const displayName = await ensureDisplay();
    const ownsDataHome = !options.dataHome;
    const dataHome = options.dataHome ?? mkdtempSync(join(tmpdir(), "norb-e2e-"));
    const port = await freePort();
    const driver = spawn("WebKitWebDriver", [`--port=${port}`], {
      stdio: [
        "ignore",
        "ignore",
        options.stderrFile ? openSync(options.stderrFile, "a") : "inherit",
      ],
      env: {
        ...process.env,
        DISPLAY: displayName,
        XDG_DATA_HOME: dataHome,
        XDG_CONFIG_HOME: join(dataHome, "config"),
        XDG_RUNTIME_DIR: runtimeDir(dataHome),
        NORB_EXTERNAL_ENGINE: "1",
        ...endpointEnv,
        ...options.env,
      },
    });
    const driverUrl = `http://127.0.0.1:${port}`;
    // A loaded two-core machine can take many seconds to start the driver, the program and its
    // web process.
    await waitForHttp(`${driverUrl}/status`, 30_000);
    const session = await WebDriverSession.create(driverUrl, { binary: programPath });
    const program = new Program(session, driver, dataHome, ownsDataHome);
    await session.waitFor("return document.readyState === 'complete'", 30_000);
    return program;
  }

  /**
   * Waits until `ready` holds and the start-up loading screen has gone: until then the screen
   * covers the window and takes every click, as it does for a user.
   */
  async untilShown(ready: string, timeoutMs = 30_000): Promise<void> {
    await this.session.waitFor(
      `return !!(${ready}) && !document.querySelector('[data-testid=loading-screen]')`,
      timeoutMs,
    );
  }

  /**
   * The X11 id of the program's top-level window titled `title`. Tooltips carry the
   * application's name as their title too; only normal windows count.
   */
  windowId(title = "NORB"): string {
    const env = { ...process.env, DISPLAY: display?.name };
    const ids = execFileSync("xdotool", ["search", "--onlyvisible", "--name", `^${title}$`], {
      env,
    })
      .toString()
      .trim()
      .split("\n")
      .filter((id) => {
        const type = execFileSync("xprop", ["-id", id, "_NET_WM_WINDOW_TYPE"], { env }).toString();
        return !type.includes("_NET_WM_WINDOW_TYPE_TOOLTIP");
      });
    return ids[ids.length - 1] ?? "";
  }

  /** A PNG of the window titled `title`, as the display shows it. */
  picture(title = "NORB"): Buffer {
    return windowPicture(display?.name ?? "", this.windowId(title));
  }

  xprop(property: string, title = "NORB"): string {
    return execFileSync("xprop", ["-id", this.windowId(title), property], {
      env: { ...process.env, DISPLAY: display?.name },
    }).toString();
  }

  geometry(title = "NORB"): { width: number; height: number } {
    const text = execFileSync("xdotool", ["getwindowgeometry", this.windowId(title)], {
      env: { ...process.env, DISPLAY: display?.name },
    }).toString();
    const match = /Geometry: (\d+)x(\d+)/.exec(text);
    return { width: Number(match?.[1]), height: Number(match?.[2]) };
  }

  /** The program's process id: WebKitWebDriver starts it as its own child. */
  pid(): number {
    const found = execFileSync("pgrep", [
      "-P",
      String(this.driver.pid),
      "-x",
      basename(programPath),
    ])
      .toString()
      .trim()
      .split("\n");
    return Number(found[0]);
  }

  /** Ends the session (the program exits) and the driver; keeps the data home when shared. */
  async quit(options: { keepData?: boolean } = {}): Promise<void> {
    let pid = 0;
    try {
      pid = this.pid();
    } catch {
      // already gone
    }
    await this.session.close();
    // A launch on the same data home while this one still winds down would hand itself over
    // to it (one instance per user) and never open a window. A killed process's threads can
    // hold its files for a while after it shows as ended, so the rendezvous socket decides.
    await waitForExit(pid, 10_000);
    await waitUntilNobodyListens(join(runtimeDir(this.dataHome), RENDEZVOUS_SOCKET), 10_000);
    if (this.driver.exitCode === null && this.driver.signalCode === null) {
      this.driver.kill();
      await new Promise((r) => this.driver.once("exit", r).once("error", r));
    }
    if (this.ownsDataHome && !options.keepData)
      rmSync(this.dataHome, { recursive: true, force: true });
  }
}

/** Running, not merely waiting for its parent to reap it. */
function alive(pid: number): boolean {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    return stat.slice(stat.lastIndexOf(")") + 2, stat.lastIndexOf(")") + 3) !== "Z";
  } catch {
    return false;
  }
}

/** Where the running copy listens for later launches, in the runtime folder. */
const RENDEZVOUS_SOCKET = "com.norb.app.sock";

function answers(socketPath: string): Promise<boolean> {
  return new Promise((resolveAnswer) => {
    const socket = connect(socketPath);
    socket.once("connect", () => {
      socket.destroy();
      resolveAnswer(true);
    });
    socket.once("error", () => resolveAnswer(false));
  });
}

async function waitUntilNobodyListens(socketPath: string, timeoutMs: number): Promise<void> {
  const deadline = Date.now() + timeoutMs;
  while ((await answers(socketPath)) && Date.now() < deadline) {
    await new Promise((r) => setTimeout(r, 50));
  }
}

async function waitForExit(pid: number, timeoutMs: number): Promise<void> {
  if (!pid) return;
  const deadline = Date.now() + timeoutMs;
  while (alive(pid)) {
    if (Date.now() > deadline) {
      process.kill(pid, "SIGKILL");
      return;
    }
    await new Promise((r) => setTimeout(r, 50));
  }
}

/** Calls a host command from the page exactly as the UI's bridge module does. */
export const invokeScript = `
  const [command, args, done] = arguments;
  const bridge = window.__NORB_BRIDGE__;
  window.webkit.messageHandlers.norb
    .postMessage({ token: bridge.token, command, args })
    .then((reply) => done(JSON.parse(reply)), (error) => done({ thrown: String(error) }));
`;
