// Desktop notifications in the real program, shown through a stand-in notification service on a
// private session bus: the settings' test notification, and a finished agent turn while the
// window is away, whose notification brings the window back when clicked.
import { type ChildProcess, spawn } from "node:child_process";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { createProject, launchSignedIn, sendMessage } from "../lib/chat";
import {
  ensureDisplay,
  type Program,
  repoRoot,
  startWindowManager,
  stopDisplay,
} from "../lib/program";
import { StandIns } from "../lib/standins";
import { until } from "../lib/wait";

interface Shown {
  event: string;
  id: number;
  app: string;
  summary: string;
  body: string;
  actions: string[];
}

/** A session bus of the test's own, and the notification service on it. */
class NotificationDesk {
  readonly shown: Shown[] = [];
  private constructor(
    private readonly bus: ChildProcess,
    private readonly service: ChildProcess,
    readonly address: string,
  ) {}

  static async start(): Promise<NotificationDesk> {
    const bus = spawn("dbus-daemon", ["--session", "--print-address=1", "--nofork"], {
      stdio: ["ignore", "pipe", "ignore"],
    });
    const address = await new Promise<string>((resolve, reject) => {
      createInterface({ input: bus.stdout! }).once("line", resolve);
      bus.once("error", reject);
    });
    // Debian's Python, which has the GLib bindings.
    const service = spawn(
      "/usr/bin/python3",
      [join(repoRoot, "e2e", "fakes", "notification_service.py")],
      {
        stdio: ["pipe", "pipe", "inherit"],
        env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: address },
      },
    );
    const desk = new NotificationDesk(bus, service, address);
    let ready = false;
    createInterface({ input: service.stdout! }).on("line", (line) => {
      const event = JSON.parse(line) as Shown;
      if (event.event === "ready") ready = true;
      else if (event.event === "notify") desk.shown.push(event);
    });
    await until(() => (ready ? true : undefined), "the notification service to start");
    return desk;
  }

  next(summary: string): Promise<Shown> {
    return until(() => this.shown.find((n) => n.summary === summary), `a notice "${summary}"`);
  }

  click(id: number): void {
    this.service.stdin!.write(`click ${id}\n`);
  }

  stop(): void {
    this.service.kill();
    this.bus.kill();
  }
}

describe("desktop notifications", () => {
  let standIns: StandIns;
  let program: Program;
  let desk: NotificationDesk;
  let stopWindowManager: () => void = () => undefined;

  beforeAll(async () => {
    await ensureDisplay();
    stopWindowManager = await startWindowManager();
    desk = await NotificationDesk.start();
    standIns = await StandIns.start();
    await createProject(standIns, "Notify");
    program = await launchSignedIn(standIns, { DBUS_SESSION_BUS_ADDRESS: desk.address });
  });
  afterAll(async () => {
    await program?.quit();
    await standIns?.stop();
    desk?.stop();
    stopWindowManager();
    stopDisplay();
  });

  const execute = <T>(script: string) => program.session.execute<T>(script);
  const waitFor = <T>(script: string, timeoutMs = 15_000) =>
    program.session.waitFor<T>(script, timeoutMs);

  it("sends the test notification from the settings, even while the window has the focus", async () => {
    // The account menu takes clicks once the start-up screen has faded.
    await waitFor(
      "const b = document.querySelector('.account-button'); const r = b.getBoundingClientRect(); return document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2)?.closest('.account-button') === b",
    );
    await program.session.click(".account-button");
    await waitFor(
      "return [...document.querySelectorAll('.account-menu button')].find((b) => b.textContent.trim() === 'Settings')",
    );
    await execute(
      "[...document.querySelectorAll('.account-menu button')].find((b) => b.textContent.trim() === 'Settings').click()",
    );
    await waitFor("return !!document.querySelector('[data-testid=settings-dialog]')");
    await program.session.click(".settings-nav__item[data-category=notifications]");
    await waitFor("return !!document.querySelector('.test-notification')");
    await program.session.click("//button[normalize-space()='Send a test notification']");
    await waitFor(
      "return document.querySelector('.test-notification__result')?.innerText === 'Sent — check your notifications.'",
    );
    const shown = await desk.next("NORB");
    expect(shown).toMatchObject({
      app: "NORB",
      body: "Test notification — notifications are working. ✓",
      actions: ["default", "Open"],
    });
    await program.session.click(".settings-content > .settings-close");
  });

  it("tells of a finished turn while the window is away, and a click brings the window back", async () => {
    await execute(
      "[...document.querySelectorAll('.sidebar-project')].find((row) => row.innerText.trim().startsWith('Notify')).click()",
    );
    await waitFor(
      "return document.querySelector('.sidebar-project.is-active') && document.querySelector('.message-list')?.innerText.includes('Send a message to get started.')",
    );
    await standIns.engineControl("scenario", {
      scenario: {
        steps: [
          { do: "agent_start" },
          { do: "say", text: "The greeting helper is ready:\n\n   it says hello." },
          { do: "agent_done" },
        ],
      },
    });
    await execute("window.__norbHost.invoke('window_minimize', {})");
    await waitFor("return !document.hasFocus()");
    await sendMessage(program, "Write a greeting helper");

    const shown = await desk.next("Main Agent finished");
    expect(shown.body).toBe("The greeting helper is ready: it says hello.");
    expect(await execute("return document.hasFocus()")).toBe(false);

    desk.click(shown.id);
    await waitFor("return document.hasFocus()");
    expect(program.xprop("_NET_WM_STATE")).not.toContain("_NET_WM_STATE_HIDDEN");
  });
});
