// The stand-in Engine and platform for end-to-end specs, on this worker's ports, each with its
// control API.
import { type ChildProcess, spawn, type StdioOptions } from "node:child_process";
import { mkdirSync, mkdtempSync, openSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { enginePort, engineUrl, platformPort, platformUrl } from "./endpoints";
import { repoRoot } from "./program";

export { engineUrl, platformUrl };

export interface StandInOptions {
  /** Extra environment for the Engine (e.g. `SIM_PACE_MS`, `SIM_SCENARIO`). */
  engineEnv?: Record<string, string>;
  /** Extra environment for the platform. */
  platformEnv?: Record<string, string>;
  /** A file that receives both stand-ins' log output (otherwise stdout is dropped). */
  logFile?: string;
}

async function waitForHttp(url: string, child: ChildProcess, timeoutMs = 10_000): Promise<void> {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    if (child.exitCode !== null)
      throw new Error(`stand-in exited (${child.exitCode}) before ${url}`);
    const ok = await fetch(url).then(
      (r) => r.ok,
      () => false,
    );
    if (ok) return;
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`nothing answers at ${url}`);
}

async function control(base: string, path: string, body?: unknown): Promise<unknown> {
  const response = await fetch(`${base}/__sim/${path}`, {
    method: body === undefined ? "GET" : "POST",
    headers: body === undefined ? {} : { "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await response.text();
  if (!response.ok) throw new Error(`${path}: ${response.status} ${text}`);
  return text ? JSON.parse(text) : undefined;
}

function spawnEngine(engineDataDir: string, stdio: StdioOptions, env: Record<string, string>) {
  return spawn(
    process.execPath,
    [
      join(repoRoot, "sim", "engine", "dist", "index.js"),
      "--app-data-dir",
      engineDataDir,
      "--port",
      String(enginePort),
      "--test-control",
    ],
    { stdio, env: { ...process.env, NORB_PLATFORM_URL: platformUrl, ...env } },
  );
}

export class StandIns {
  private constructor(
    private engine: ChildProcess,
    private readonly platform: ChildProcess,
    readonly engineDataDir: string,
    private readonly restartEngineProcess: () => ChildProcess,
  ) {}

  static async start(options: StandInOptions = {}): Promise<StandIns> {
    const engineDataDir = mkdtempSync(join(tmpdir(), "norb-e2e-engine-"));
    const log = options.logFile ? openSync(options.logFile, "a") : "ignore";
    const stdio: StdioOptions = ["ignore", log, options.logFile ? log : "inherit"];
    const platform = spawn(
      process.execPath,
      [
        join(repoRoot, "sim", "platform", "dist", "index.js"),
        "--port",
        String(platformPort),
        "--test-control",
      ],
      {
        stdio,
        env: { ...process.env, SIM_SUPPORT_REPLY_MS: "0", ...options.platformEnv },
      },
    );
    const engineEnv = options.engineEnv ?? {};
    const engine = spawnEngine(engineDataDir, stdio, engineEnv);
    const standIns = new StandIns(engine, platform, engineDataDir, () =>
      spawnEngine(engineDataDir, stdio, engineEnv),
    );
    try {
      await waitForHttp(`${platformUrl}/__sim/status`, platform);
      await waitForHttp(`${engineUrl}/__sim/status`, engine);
    } catch (error) {
      await standIns.stop();
      throw error;
    }
    return standIns;
  }

  /** Kills the Engine at once (SIGKILL, as a crash would); nothing answers on its port. */
  async killEngine(): Promise<void> {
    const engine = this.engine;
    if (engine.exitCode !== null || engine.signalCode !== null) return;
    await new Promise<void>((resolve) => {
      engine.once("exit", () => resolve());
      engine.kill("SIGKILL");
    });
  }

  /** Starts the Engine again on the same data and port; resolves once it answers. */
  async restartEngine(): Promise<void> {
    this.engine = this.restartEngineProcess();
    await waitForHttp(`${engineUrl}/__sim/status`, this.engine);
  }

  /** A crash and a restart on the same data. */
  async crashEngine(): Promise<void> {
    await this.killEngine();
    await this.restartEngine();
  }

  /** The Engine's control API: GET without a body, POST with one. */
  engineControl<T = unknown>(path: string, body?: unknown): Promise<T> {
    return control(engineUrl, path, body) as Promise<T>;
  }

  platformControl<T = unknown>(path: string, body?: unknown): Promise<T> {
    return control(platformUrl, path, body) as Promise<T>;
  }

  /** A fresh one-time sign-in code for a seeded account, as the website would hand out. */
  async signInCode(email = "demo@norb.test"): Promise<string> {
    const { code } = await this.platformControl<{ code: string }>("codes", { email });
    return code;
  }

  /**
   * Signs `email` in for a program that will use `dataHome`: exchanges a code for tokens and
   * stores them where the program keeps them on a machine without a keyring.
   */
  async signIn(dataHome: string, email = "demo@norb.test"): Promise<void> {
    const response = await fetch(`${platformUrl}/auth/exchange`, {
      method: "POST",
      headers: { "content-type": "application/json" },
      body: JSON.stringify({ code: await this.signInCode(email) }),
    });
    const tokens = (await response.json()) as { access_token: string; refresh_token: string };
    if (!tokens.access_token) throw new Error(`no tokens for ${email}`);
    const appData = join(dataHome, "com.norb.app");
    mkdirSync(appData, { recursive: true });
    writeFileSync(
      join(appData, "credentials.json"),
      JSON.stringify({ norb_token: tokens.access_token, norb_refresh_token: tokens.refresh_token }),
      { mode: 0o600 },
    );
  }

  async stop(): Promise<void> {
    await Promise.all(
      [this.engine, this.platform].map(
        (child) =>
          new Promise<void>((resolve) => {
            if (child.exitCode !== null || child.signalCode !== null) return resolve();
            child.once("exit", () => resolve());
            child.kill();
          }),
      ),
    );
    rmSync(this.engineDataDir, { recursive: true, force: true });
  }
}
