// Crash reports in the real program: a killed run is offered as a report at the next
// start and reaches the platform stand-in with the launch log's tail; a normal close or a
// quit is not taken for a crash; signed out, the report waits and goes once the user signs in.
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { ensureDisplay, openDeepLink, Program, stopDisplay } from "../lib/program";
import { StandIns } from "../lib/standins";
import { alive, until } from "../lib/wait";

afterAll(() => stopDisplay());

/** The mark the host keeps in the app's data folder while the main window runs. */
const sessionMark = (dataHome: string) => join(dataHome, "com.norb.app", "session-active");

const PROMPT = "NORB closed unexpectedly last time. Send a crash report to help us fix it?";
const SEND = "//div[@data-kind='unclean_shutdown']//button[contains(@class,'crash-prompt__send')]";

interface StoredReport {
  user_email: string;
  bundle: {
    kind: string;
    app_version: string;
    error: { message: string };
    logs: { launch_tail: string; server_tail: string };
  };
}

describe("crash reports", () => {
  let standIns: StandIns;
  let program: Program | undefined;
  let dataHome: string;

  beforeAll(async () => {
    await ensureDisplay();
    standIns = await StandIns.start();
  });
  afterEach(async () => {
    await program?.quit({ keepData: true });
    program = undefined;
    rmSync(dataHome, { recursive: true, force: true });
  });
  afterAll(async () => {
    await standIns?.stop();
  });

  async function launch(): Promise<Program> {
    program = await Program.launch({ dataHome });
    await program.session.waitFor("return !!document.querySelector('[data-testid=main-app]')");
    // The start-up screen has gone: whatever the start offers is on screen by now.
    await program.session.waitFor(
      "return !document.querySelector('[data-testid=loading-screen]')",
      15_000,
    );
    return program;
  }

  /** Ends the running program by a kill, its title bar's Close, or a quit signal; starts it again. */
  async function restart(end: "kill" | "close" | "quit"): Promise<Program> {
    const running = program as Program;
    const pid = running.pid();
    // The page asks the host for the mark as it starts; a kill before that leaves no trace.
    await until(() => (existsSync(sessionMark(dataHome)) ? true : undefined), "the session mark");
    if (end === "kill") process.kill(pid, "SIGKILL");
    else if (end === "quit") process.kill(pid, "SIGTERM");
    else await running.session.click(".title-bar button[aria-label=Close]").catch(() => undefined);
    await until(() => (alive(pid) ? undefined : true), "the program to end");
    expect(existsSync(sessionMark(dataHome))).toBe(end === "kill");
    await running.quit({ keepData: true });
    return launch();
  }

  const promptShown = () =>
    (program as Program).session.execute<boolean>(
      `return document.body.innerText.includes(${JSON.stringify(PROMPT)})`,
    );
  const reports = async () =>
    (await standIns.platformControl<{ reports: StoredReport[] }>("crash-reports")).reports;

  it("offers a killed run as a report that reaches the platform with the launch log", async () => {
    await standIns.platformControl("reset", {});
    dataHome = mkdtempSync(join(tmpdir(), "norb-e2e-crash-"));
    await standIns.signIn(dataHome);
    await launch();
    expect(await promptShown()).toBe(false);

    const session = (await restart("kill")).session;
    await session.waitFor(`return document.body.innerText.includes(${JSON.stringify(PROMPT)})`);
    await session.click(SEND);
    await session.waitFor("return document.body.innerText.includes('Sent ✓')");
    const [report, ...more] = await reports();
    expect(more).toEqual([]);
    expect(report?.user_email).toBe("demo@norb.test");
    expect(report?.bundle).toMatchObject({
      kind: "unclean_shutdown",
      app_version: "0.2.26",
      error: { message: "App closed unexpectedly (froze or was killed)." },
    });
    expect(report?.bundle.logs.launch_tail).toContain("[sidecar]");
    // The confirmation is read, then the prompt goes.
    await session.waitFor(`return !document.body.innerText.includes(${JSON.stringify(PROMPT)})`);

    await restart("close");
    expect(await promptShown()).toBe(false);
    await restart("quit");
    expect(await promptShown()).toBe(false);
  });

  it("signed out, queues the report and sends it once the user signs in", async () => {
    await standIns.platformControl("reset", {});
    dataHome = mkdtempSync(join(tmpdir(), "norb-e2e-crash-"));
    await launch();
    const session = (await restart("kill")).session;
    await session.waitFor(`return document.body.innerText.includes(${JSON.stringify(PROMPT)})`);
    await session.click(SEND);
    await session.waitFor("return document.body.innerText.includes('Queued ✓')");
    expect(
      await session.execute<number>(
        "return JSON.parse(localStorage.getItem('norb_crash_queue') || '[]').length",
      ),
    ).toBe(1);
    expect(await reports()).toEqual([]);

    const code = await standIns.signInCode();
    await openDeepLink(dataHome, `norb://auth?code=${encodeURIComponent(code)}`);
    await until(async () => ((await reports()).length > 0 ? true : undefined), "the queued report");
    const [report] = await reports();
    expect(report?.bundle.kind).toBe("unclean_shutdown");
    expect(report?.user_email).toBe("demo@norb.test");
    await session.waitFor("return localStorage.getItem('norb_crash_queue') === null");
  });
});
