import { spawn, type ChildProcess } from "node:child_process";
import path from "node:path";
import { build } from "esbuild";
import { tempDir } from "./index";

/**
 * Bundles a stand-in into a folder outside this package, the way it ships: a test that runs it
 * from there also proves the bundle needs no node_modules.
 */
export async function bundle(entry: string): Promise<string> {
  const out = path.join(tempDir("bundle"), "dist", "index.js");
  await build({
    entryPoints: [path.resolve(__dirname, "..", entry)],
    outfile: out,
    bundle: true,
    platform: "node",
    target: "node20",
    format: "cjs",
    logLevel: "error",
  });
  return out;
}

export interface Running {
  child: ChildProcess;
  url: string;
  output: () => string;
  stop(): Promise<number | null>;
}

/** Starts `node <script> ...args` and waits for its "listening on" line. */
export function startProcess(
  script: string,
  args: string[],
  env: Record<string, string>,
): Promise<Running> {
  const child = spawn(process.execPath, [script, ...args], {
    cwd: path.dirname(path.dirname(script)),
    env: { ...process.env, ...env },
    stdio: ["ignore", "pipe", "pipe"],
  });
  let text = "";
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no start line; output:\n${text}`)), 10_000);
    const onData = (chunk: Buffer) => {
      text += chunk.toString();
      const m = /listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(text);
      if (m?.[1]) {
        clearTimeout(timer);
        resolve({
          child,
          url: m[1],
          output: () => text,
          stop: () =>
            new Promise((done) => {
              if (child.exitCode !== null) return done(child.exitCode);
              child.once("exit", (code) => done(code));
              child.kill("SIGTERM");
            }),
        });
      }
    };
    child.stdout.on("data", onData);
    child.stderr.on("data", onData);
    child.once("exit", (code) => {
      clearTimeout(timer);
      reject(new Error(`exited with ${code}; output:\n${text}`));
    });
  });
}
