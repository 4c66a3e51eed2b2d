// The accessibility tree the program exposes on the AT-SPI bus, read as a Linux screen reader
// reads it: a session bus of the test's own with the accessibility bus on it, and the program
// started on that session bus.
import { execFile, spawn, type ChildProcess } from "node:child_process";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { promisify } from "node:util";
import { ensureDisplay, repoRoot } from "./program";
import { eventually } from "./wait";

export interface AxNode {
  role: string;
  name: string;
  description: string;
  states: string[];
  attributes: Record<string, string>;
  /** The text of a live region. */
  text?: string;
  children: AxNode[];
}

const APP_NAME = "com.norb.app";
const LAUNCHER = "/usr/libexec/at-spi-bus-launcher";

export class AccessibilityBus {
  private constructor(
    private readonly bus: ChildProcess,
    private readonly launcher: ChildProcess,
    /** The environment the program is started with. */
    readonly programEnv: Record<string, string>,
  ) {}

  static async start(): Promise<AccessibilityBus> {
    const display = await ensureDisplay();
    const bus = spawn("dbus-daemon", ["--session", "--print-address=1", "--nofork"], {
      stdio: ["ignore", "pipe", "ignore"],
    });
    const address = await new Promise<string>((resolve, reject) => {
      createInterface({ input: bus.stdout! }).once("line", resolve);
      bus.once("error", reject);
    });
    const env = { ...process.env, DISPLAY: display, DBUS_SESSION_BUS_ADDRESS: address };
    const launcher = spawn(LAUNCHER, ["--launch-immediately"], { env, stdio: "ignore" });
    const started = new AccessibilityBus(bus, launcher, { DBUS_SESSION_BUS_ADDRESS: address });
    // The accessibility bus is up once the launcher has its name on the session bus.
    await eventually(async () => {
      const { stdout } = await promisify(execFile)(
        "dbus-send",
        [
          "--session",
          "--print-reply",
          "--dest=org.freedesktop.DBus",
          "/org/freedesktop/DBus",
          "org.freedesktop.DBus.NameHasOwner",
          "string:org.a11y.Bus",
        ],
        { env },
      ).catch(() => ({ stdout: "" }));
      return stdout.includes("boolean true");
    }, "the accessibility bus to start");
    return started;
  }

  /** The program's whole tree as it is now. */
  async tree(): Promise<AxNode> {
    const { stdout } = await promisify(execFile)(
      // Debian's Python, which has the AT-SPI bindings.
      "/usr/bin/python3",
      [join(repoRoot, "e2e", "fakes", "accessibility_tree.py"), APP_NAME],
      {
        env: { ...process.env, ...this.programEnv },
        maxBuffer: 64 * 1024 * 1024,
        timeout: 60_000,
      },
    );
    const tree = JSON.parse(stdout) as AxNode | null;
    if (tree === null) throw new Error("the program is not on the accessibility bus");
    return tree;
  }

  /** Reads the tree until `check` finds what it looks for in it. */
  until<T>(check: (tree: AxNode) => T | undefined, what: string): Promise<T> {
    return eventually(async () => check(await this.tree()), what, 20_000);
  }

  stop(): void {
    this.launcher.kill();
    this.bus.kill();
  }
}

/** Every node of the tree, depth first. */
export function allNodes(tree: AxNode): AxNode[] {
  return [tree, ...tree.children.flatMap(allNodes)];
}

/** The nodes of `role` (and `name`, when given). */
export function findAll(tree: AxNode, role: string, name?: string | RegExp): AxNode[] {
  return allNodes(tree).filter(
    (node) =>
      node.role === role &&
      (name === undefined ||
        (typeof name === "string" ? node.name === name : name.test(node.name))),
  );
}

export function find(tree: AxNode, role: string, name?: string | RegExp): AxNode | undefined {
  return findAll(tree, role, name)[0];
}
