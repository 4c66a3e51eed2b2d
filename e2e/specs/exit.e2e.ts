// However the program ends, the Engine it started must not outlive it: asked to
// stop by a signal, cut off from its display, or killed outright.
import { type ChildProcess, execFileSync, spawn } from "node:child_process";
import {
  copyFileSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  rmSync,
  writeFileSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, afterEach, describe, expect, it } from "vitest";
import { endpointEnv } from "../lib/endpoints";
import { ensureDisplay, programPath, runtimeDir, stopDisplay } from "../lib/program";
import { until } from "../lib/wait";

afterAll(() => stopDisplay());

// A stand-in Engine runtime that leaves a tree behind it: a child, a child in
// a session of its own and an orphan re-parented away from it. It writes the
// whole tree's pids once all of them run.
const fakeEngine = `#!/bin/sh
dir=$(dirname "$0")
sleep 1000 & child=$!
setsid sleep 1000 & own_session=$!
(sleep 1000 & echo $! > "$dir/orphan.pid")
echo "$$ $child $own_session $(cat "$dir/orphan.pid")" > "$dir/tree.part"
mv "$dir/tree.part" "$dir/tree"
wait
`;

/** Running and not a zombie left for someone to reap. */
function running(pid: number): boolean {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    return stat.slice(stat.lastIndexOf(")") + 2)[0] !== "Z";
  } catch {
    return false;
  }
}

/** A private virtual display that the test can take away from the program. */
async function ownDisplay(): Promise<{ name: string; server: ChildProcess }> {
  const name = `:${150 + (process.pid % 50)}`;
  const server = spawn("Xvfb", [name, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"], {
    stdio: "ignore",
  });
  await until(() => {
    try {
      execFileSync("xdpyinfo", ["-display", name], { stdio: "ignore" });
      return true;
    } catch {
      return undefined;
    }
  }, `the display ${name}`);
  return { name, server };
}

interface Launch {
  host: ChildProcess;
  exited: Promise<{ code: number | null; signal: NodeJS.Signals | null }>;
  tree: number[];
}

const cleanups: (() => void)[] = [];
afterEach(() => {
  for (const cleanup of cleanups.splice(0)) cleanup();
});

/** Starts a copy of the program with the stand-in Engine beside it; waits for the Engine's tree. */
async function launch(display: string): Promise<Launch> {
  const root = mkdtempSync(join(tmpdir(), "norb-e2e-exit-"));
  const programDir = join(root, "program");
  const sidecar = join(programDir, "sidecar");
  mkdirSync(join(sidecar, "dist"), { recursive: true });
  copyFileSync(programPath, join(programDir, "norb"));
  execFileSync("chmod", ["+x", join(programDir, "norb")]);
  writeFileSync(join(sidecar, "node"), fakeEngine, { mode: 0o755 });
  writeFileSync(join(sidecar, "dist", "index.js"), "// engine\n");
  const dataHome = join(root, "data");
  const env: NodeJS.ProcessEnv = {
    ...process.env,
    ...endpointEnv,
    DISPLAY: display,
    XDG_DATA_HOME: dataHome,
    XDG_CONFIG_HOME: join(dataHome, "config"),
    XDG_RUNTIME_DIR: runtimeDir(dataHome),
  };
  delete env.NORB_EXTERNAL_ENGINE;
  const host = spawn(join(programDir, "norb"), [], { env, stdio: "ignore" });
  const exited = new Promise<{ code: number | null; signal: NodeJS.Signals | null }>((resolve) =>
    host.once("exit", (code, signal) => resolve({ code, signal })),
  );
  const tree = await until(() => {
    const file = join(sidecar, "tree");
    return existsSync(file) ? readFileSync(file, "utf8").trim().split(" ").map(Number) : undefined;
  }, "the stand-in Engine's tree");
  cleanups.push(() => {
    for (const pid of [host.pid ?? 0, ...tree]) {
      if (pid > 0 && running(pid)) process.kill(pid, "SIGKILL");
    }
    rmSync(root, { recursive: true, force: true });
  });
  for (const pid of tree) expect(running(pid)).toBe(true);
  return { host, exited, tree };
}

/** Nothing of the tree may be left 5 s after the host was told to go. */
async function expectTreeGone(tree: number[]): Promise<void> {
  const deadline = Date.now() + 5_000;
  while (tree.some(running) && Date.now() < deadline) {
    await new Promise((r) => setTimeout(r, 50));
  }
  expect(tree.filter(running)).toEqual([]);
}

describe("the Engine's tree ends with the program", () => {
  it.each([
    { signal: "SIGTERM", graceful: true },
    { signal: "SIGINT", graceful: true },
    { signal: "SIGHUP", graceful: true },
    { signal: "SIGKILL", graceful: false },
  ] as const)("on $signal", async ({ signal, graceful }) => {
    const { host, exited, tree } = await launch(await ensureDisplay());
    host.kill(signal);
    await expectTreeGone(tree);
    // Asked politely, the program ends the normal way, through its exit hook.
    if (graceful) expect(await exited).toEqual({ code: 0, signal: null });
    else expect((await exited).signal).toBe("SIGKILL");
  });

  it("when the display goes away", async () => {
    const display = await ownDisplay();
    cleanups.push(() => display.server.kill("SIGKILL"));
    const { exited, tree } = await launch(display.name);
    display.server.kill("SIGKILL");
    await expectTreeGone(tree);
    expect((await exited).code).not.toBe(0);
  });
});
