// Deployment in the real program against the stand-ins: the card at the foot of the chat follows
// a deployment to its live address, which the status bar keeps; a `norb://fix` link for the
// platform's failed deployment opens the fix dialog and hands the failure to the agent, and the
// same link while signed out waits for the sign-in and then goes on by itself.
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { createProject, launchSignedIn, openProject, sendMessage } from "../lib/chat";
import { ensureDisplay, openDeepLink, Program, stopDisplay } from "../lib/program";
import { StandIns } from "../lib/standins";
import { until } from "../lib/wait";

afterAll(() => stopDisplay());

interface Received {
  type: string;
  data?: Record<string, unknown>;
}

const FIX_LINK = "norb://fix?deploy=dpl_demo_failed&project=Demo";
const shotDir = process.env.NORB_SHOT_DIR;

describe("deployment", () => {
  let standIns: StandIns;
  let program: Program;
  let demoId = "";

  beforeAll(async () => {
    await ensureDisplay();
    standIns = await StandIns.start({ engineEnv: { SIM_PACE_MS: "10" } });
    demoId = await createProject(standIns, "Demo");
    await createProject(standIns, "Shop");
    program = await launchSignedIn(standIns);
  });
  afterAll(async () => {
    await program?.quit();
    await standIns?.stop();
  });

  const waitFor = <T>(script: string, timeoutMs = 20_000) =>
    program.session.waitFor<T>(script, timeoutMs);
  const text = (selector: string) =>
    `document.querySelector(${JSON.stringify(selector)})?.innerText ?? ""`;

  async function received(type: string): Promise<Received[]> {
    const { connections } = await standIns.engineControl<{
      connections: { messages: Received[] }[];
    }>("received");
    return connections.flatMap((c) => c.messages).filter((m) => m.type === type);
  }

  it("shows the card's phases and the log, then the live address in the card and status bar", async () => {
    await openProject(program, "Shop");
    await standIns.engineControl("scenario", {
      scenario: {
        name: "deploy",
        steps: [
          { do: "agent_start" },
          { do: "say", text: "Deploying it now." },
          { do: "agent_done" },
          { do: "deploy_started", name: "shop" },
          { do: "pause", ms: 1500 },
          { do: "deploy_progress", name: "shop", phase: "building", message: "Building the app" },
          { do: "deploy_log", name: "shop", line: ["> vite build", "built in 2.1s"] },
          { do: "pause", ms: 2500 },
          { do: "deploy_done", name: "shop", url: "https://shop.norb.app" },
        ],
      },
    });
    await sendMessage(program, "deploy it");
    await waitFor(`return ${text(".chat-notice.deploy")}.includes("Packaging your project")`);
    expect(
      await program.session.execute<string>(`return ${text(".chat-notice.deploy")}`),
    ).toContain("Deploying shop to NORB");
    await waitFor(`return ${text(".chat-notice.deploy")}.includes("Building the app")`);
    await waitFor(`return ${text(".deploy-log")} === "built in 2.1s"`);
    await program.session.click(".deploy-log-toggle");
    await waitFor(`return ${text(".deploy-log")} === "> vite build\\nbuilt in 2.1s"`);
    expect(await program.session.execute<string>(`return ${text(".deploy-log-toggle")}`)).toBe(
      "Hide build log",
    );
    if (shotDir) writeFileSync(join(shotDir, "deploy-running.png"), program.picture());

    await waitFor(`return ${text(".chat-notice.deploy.done")}.includes("Your app is live")`);
    expect(await program.session.execute<string>(`return ${text(".deploy-url")}`)).toBe(
      "shop.norb.app",
    );
    await waitFor(`return ${text(".status-bar__deploy")} === "shop.norb.app"`);
    expect(
      await program.session.execute<string>(
        "return document.querySelector('.status-bar__deploy').title",
      ),
    ).toBe("Open shop.norb.app");
    if (shotDir) writeFileSync(join(shotDir, "deploy-live.png"), program.picture());

    await program.session.click(".chat-notice.deploy.done .btn");
    await waitFor("return !document.querySelector('.chat-notice.deploy')");
    // The address stays after the card is dismissed.
    expect(await program.session.execute<string>(`return ${text(".status-bar__deploy")}`)).toBe(
      "shop.norb.app",
    );
  });

  it("a fix link from a second launch opens the dialog, and Open and fix hands the failure over", async () => {
    await openDeepLink(program.dataHome, FIX_LINK);
    await waitFor("return !!document.querySelector('.deploy-fix[data-stage=ready]')");
    const dialog = await program.session.execute<string>(`return ${text(".deploy-fix")}`);
    expect(dialog).toContain("Fix a failed deploy");
    expect(dialog).toContain(
      "The build failed. Open the project and the agent will start repairing it.",
    );
    expect(dialog).toContain("Build failed: Cannot find module './App'");
    if (shotDir) writeFileSync(join(shotDir, "deploy-fix.png"), program.picture());

    await program.session.execute(
      "[...document.querySelectorAll('.deploy-fix button')].find((b) => b.innerText.includes('Open and fix')).click()",
    );
    const fixes = await until(async () => {
      const list = await received("deploy_fix");
      return list.length > 0 ? list : undefined;
    }, "deploy_fix at the stand-in Engine");
    expect(fixes).toEqual([
      {
        type: "deploy_fix",
        data: {
          project_id: demoId,
          deploy_id: "dpl_demo_failed",
          name: "Demo",
          status: "failed",
          error_message: "Build failed: Cannot find module './App'",
          build_log:
            '> vite build\nerror during build:\nCould not resolve "./App" from "src/main.tsx"\n',
        },
      },
    ]);
    await waitFor("return !document.querySelector('.deploy-fix')");
    // The project is open and the agent answers about the failure.
    await waitFor(`return ${text(".title-bar")}.includes("Demo")`);
    await waitFor(
      `return ${text("[data-testid=message-list]")}.includes("Let me look at what went wrong")`,
    );
  });
});

describe("a fix link while signed out", () => {
  let standIns: StandIns;
  let program: Program;
  let dataHome = "";

  beforeAll(async () => {
    await ensureDisplay();
    standIns = await StandIns.start();
    await createProject(standIns, "Demo");
    dataHome = mkdtempSync(join(tmpdir(), "norb-e2e-deploy-"));
    program = await Program.launch({ dataHome });
    await program.session.waitFor(
      "return !!document.querySelector('[data-testid=left-sidebar]')",
      15_000,
    );
  });
  afterAll(async () => {
    await program?.quit({ keepData: true });
    await standIns?.stop();
    if (dataHome) rmSync(dataHome, { recursive: true, force: true });
  });

  it("waits for the sign-in and then loads the deployment by itself", async () => {
    await openDeepLink(dataHome, FIX_LINK);
    await program.session.waitFor(
      "return !!document.querySelector('.deploy-fix[data-stage=signin]')",
      15_000,
    );
    expect(
      await program.session.execute<string>(
        "return document.querySelector('.deploy-fix').innerText",
      ),
    ).toContain("Sign in to your NORB account and we'll pick this up automatically.");

    const code = await standIns.signInCode();
    await openDeepLink(dataHome, `norb://auth?code=${encodeURIComponent(code)}`);
    await program.session.waitFor(
      "return !!document.querySelector('.deploy-fix[data-stage=ready]')",
      20_000,
    );
  });
});
