// Test helper: the stand-in platform or Engine as a child process on a free port.
import { spawn, type ChildProcess } from "node:child_process";
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";

// Tests run from the ui folder.
const SIM = path.resolve(process.cwd(), "../sim");

export interface SimRequest {
  method: string;
  path: string;
  status: number;
  auth: boolean;
}

export interface SimServer {
  url: string;
  control: <T = unknown>(path: string, body?: unknown) => Promise<T>;
  requests: () => Promise<SimRequest[]>;
  stop: () => Promise<void>;
}

function startSim(script: string, args: string[], env: Record<string, string>): Promise<SimServer> {
  const child: ChildProcess = spawn(
    process.execPath,
    [script, "--port", "0", "--test-control", ...args],
    {
      env: { ...process.env, ...env },
      stdio: ["ignore", "pipe", "pipe"],
    },
  );
  let output = "";
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`stand-in did not start:\n${output}`)), 10000);
    child.stdout?.on("data", (chunk: Buffer) => {
      output += chunk.toString();
      const match = /listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(output);
      if (!match?.[1]) return;
      clearTimeout(timer);
      const url = match[1];
      const control = async <T>(route: string, body?: unknown): Promise<T> => {
        const response = await fetch(url + route, {
          method: body === undefined ? "GET" : "POST",
          headers: { "Content-Type": "application/json" },
          body: body === undefined ? undefined : JSON.stringify(body),
        });
        return (await response.json()) as T;
      };
      resolve({
        url,
        control,
        requests: async () =>
          (await control<{ requests: SimRequest[] }>("/__sim/requests")).requests,
        stop: () =>
          new Promise((done) => {
            if (child.exitCode !== null) return done();
            child.once("exit", () => done());
            child.kill("SIGTERM");
          }),
      });
    });
  });
}

export function startSimPlatform(): Promise<SimServer> {
  return startSim(path.join(SIM, "platform/dist/index.js"), [], { SIM_SUPPORT_REPLY_MS: "0" });
}

export function startSimEngine(): Promise<SimServer> {
  const data = mkdtempSync(path.join(tmpdir(), "norb-ui-engine-"));
  return startSim(path.join(SIM, "engine/dist/index.js"), ["--app-data-dir", data], {
    SIM_VERIFY_TOKENS: "0",
    SIM_PACE_MS: "0",
  });
}
