// What the agents do to the project, in the real program against the stand-in Engine's own
// scenarios: a research task in the background with its Research helper, whose stream the
// sidebar follows while the idea is reviewed; a multi-step developer run with a helper of its
// own, a command that exits on its own, a withdrawn question, a compaction and a pause; and a
// deployment asked for in the chat that fails once and then goes live; a run replayed after a
// lost connection; the design step's gate; and the developer testing the app on its own tile.
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { createProject, launchSignedIn, openProject, sendMessage } from "../lib/chat";
import { ensureDisplay, type Program, stopDisplay } from "../lib/program";
import { StandIns } from "../lib/standins";

afterAll(() => stopDisplay());

const shotDir = process.env.NORB_SHOT_DIR;
const text = (selector: string) =>
  `(document.querySelector(${JSON.stringify(selector)})?.innerText ?? "")`;

describe("workspace flows", () => {
  let standIns: StandIns;
  let program: Program;

  beforeAll(async () => {
    await ensureDisplay();
    standIns = await StandIns.start({ engineEnv: { SIM_PACE_MS: "20" } });
    await createProject(standIns, "Research");
    await createProject(standIns, "Build");
    await createProject(standIns, "Deploy");
    await createProject(standIns, "Reconnect");
    await createProject(standIns, "Design");
    await createProject(standIns, "Self test");
    program = await launchSignedIn(standIns);
  });
  afterAll(async () => {
    await program?.quit();
    await standIns?.stop();
  });

  const waitFor = <T>(script: string, timeoutMs = 20_000) =>
    program.session.waitFor<T>(script, timeoutMs);
  const read = (script: string) => program.session.execute<string>(`return ${script}`);

  /** Picks a view of the Milestones tab from its menu, as the user does. */
  async function pickView(mode: string, label: string): Promise<void> {
    await program.session.click("[data-testid=view-mode-menu]");
    await waitFor(`return !!document.querySelector('.view-menu__entry[data-mode=${mode}]')`);
    await program.session.click(`.view-menu__entry[data-mode=${mode}]`);
    await waitFor(`return ${text("[data-testid=milestones-tab]")} === ${JSON.stringify(label)}`);
  }

  it("follows the Research helper's own stream while the task runs, then shows the task done with its file", async () => {
    await openProject(program, "Research");
    await standIns.engineControl("scenario", { name: "research" });
    await sendMessage(program, "A booking app with recurring appointments");

    // The helper runs: the status bar counts it and the sidebar follows its stream.
    await waitFor(`return ${text("[data-testid=subagents-button]")} === "1 sub-agent running"`);
    await waitFor(
      `return ${text("[data-testid=subagent-stream] .dev-stream__who")} === "Research"`,
    );
    await waitFor(
      `return ${text("[data-testid=subagent-stream]")}.includes("Three apps to compare")`,
    );
    expect(await read(text("[data-testid=subagent-stream] .dev-stream__state"))).toBe("Working");

    // Its panel names it, who spawned it and what it last did.
    await program.session.click("[data-testid=subagents-button]");
    await waitFor(`return ${text(".subagent-row")}.includes("spawned by Main Agent")`);
    expect(await read(text(".subagent-row"))).toContain("research-1");
    await program.session.click("[data-testid=subagents-button]");

    // The file it writes streams in as a code row of its own stream.
    await waitFor(
      `return ${text("[data-testid=subagent-stream]")}.includes("recurring-bookings.md")`,
    );
    if (shotDir) writeFileSync(join(shotDir, "research-helper.png"), program.picture());

    // Once it ends, its stream stays on screen as finished while the review goes on.
    await waitFor(
      `return ${text("[data-testid=subagent-stream] .dev-stream__state")} === "Finished"`,
    );
    await waitFor("return !document.querySelector('[data-testid=subagents-button]')");
    await waitFor(`return ${text(".message-list-content")}.includes("The research is done")`);

    // The developer view lists the task, finished, and its output opens on a click.
    await pickView("dev", "Dev");
    await waitFor(`return ${text(".sr-bg__title")} === "Comparing what they do with a taken date"`);
    expect(await read(text(".sr-bg__kind"))).toBe("Research");
    expect(await read(text(".sr-bg__done"))).toBe("✔");
    await program.session.click(".sr-bg__head");
    await waitFor(`return ${text(".sr-bg .dev-task__output")}.includes("a taken date is skipped")`);
  });

  it("builds two steps: the plan as rewritten, the developer's rows, a pause the user continues, and the banner", async () => {
    await pickView("milestones", "Milestones");
    await openProject(program, "Build");
    await standIns.engineControl("scenario", { name: "build" });
    await sendMessage(program, "Build it");

    // The planner's plan, with the step it dropped gone.
    const sidebar = text(".right-sidebar");
    await waitFor(`return ${sidebar}.includes("Recurring bookings")`);
    await waitFor("return !!document.querySelector('.gate-card__accept')");
    expect(await read(sidebar)).toContain("Booking form");
    expect(await read(sidebar)).not.toContain("Calendar sync");
    await program.session.click(".gate-card__accept");

    // The Engine turns the sidebar to the developer's stream.
    await waitFor(`return ${text("[data-testid=milestones-tab]")} === "Dev"`);
    const stream = text(".dev-stream");
    // The command as its label was last updated.
    await waitFor(`return ${stream}.includes("npm install --no-audit")`);
    // A question the developer asks without waiting, then withdraws.
    await waitFor(`return ${stream}.includes("Should a slot be 30 or 60 minutes?")`);
    await waitFor(`return !${stream}.includes("Should a slot be 30 or 60 minutes?")`);
    // The dev server it left running ends on its own with exit code 1.
    const devServer = `[...document.querySelectorAll('.sr-term')].find((r) => r.innerText.includes('npm run dev'))`;
    await waitFor(`return ${devServer}?.dataset.status === "error"`);
    expect(await read(`${devServer}.innerText`)).toContain("background");
    // Its context compacted, it stops at the turn limit until the user lets it go on.
    await waitFor(
      "return [...document.querySelectorAll('.dev-stream .sr-tool')].some((r) => r.querySelector('.sr-tool__verb')?.textContent === 'Context' && r.querySelector('.sr-tool__target')?.textContent === 'compacted')",
    );
    await waitFor(`return ${text(".dev-stream__footer")}.includes("Paused at the turn limit")`);
    if (shotDir) writeFileSync(join(shotDir, "build-paused.png"), program.picture());
    const cont = `[...document.querySelectorAll('.dev-stream__footer button')].find((b) => b.innerText === 'Continue')`;
    await program.session.execute(`${cont}.click()`);
    await waitFor("return !document.querySelector('.dev-stream__footer')");

    // The run goes on to step 2 and ends; the closing reply opens with the banner.
    await waitFor(`return ${text(".message-list-content")}.includes("Steps 1–2 built")`, 30_000);
    await waitFor(`return ${text(".message-list-content")}.includes("Both steps are built")`);
    // The question taken back half-written never became a question to answer.
    expect(await read(text(".message-list-content"))).not.toContain("Which time zone");
    expect(await read(stream)).not.toContain("Which time zone");
  });

  it("a deploy from the chat fails at the build, then goes live on the second try", async () => {
    await openProject(program, "Deploy");
    await standIns.engineControl("scenario", { name: "deploy" });
    await sendMessage(program, "Deploy it");

    await waitFor(`return ${text(".chat-notice.deploy.failed")}.includes("Deploy didn't finish")`);
    expect(await read(text(".chat-notice.deploy.failed .deploy-error"))).toBe(
      "The build failed: BOOKINGS_API_URL is not set",
    );
    if (shotDir) writeFileSync(join(shotDir, "deploy-failed.png"), program.picture());

    // The second attempt replaces the failure with its progress, then the address.
    await waitFor(`return ${text(".chat-notice.deploy")}.includes("Building the app")`);
    await waitFor("return !document.querySelector('.chat-notice.deploy.failed')");
    await waitFor(`return ${text(".chat-notice.deploy.done")}.includes("Your app is live")`);
    expect(await read(text(".deploy-url"))).toBe("bookings.norb.app");
    await waitFor(`return ${text(".status-bar__deploy")} === "bookings.norb.app"`);
    await waitFor(`return ${text(".message-list-content")}.includes("It's live at")`);
  });

  it("after a lost connection, a developer run still going is drawn again and its server can be stopped", async () => {
    await openProject(program, "Reconnect");
    await pickView("dev", "Dev");
    await standIns.engineControl("scenario", {
      scenario: {
        name: "dev-only",
        steps: [
          { do: "agent_start" },
          { do: "say", text: "Starting the dev server." },
          { do: "agent_done" },
          { do: "agent_start", agent: "dev" },
          { do: "dev_status", status: "dev_starting" },
          { do: "command", agent: "dev", command: "npm install", output: ["added 12 packages\n"] },
          {
            do: "held_command",
            command: "npm run dev",
            output: ["VITE ready on http://localhost:5173\n"],
            backgrounded: true,
          },
          { do: "dev_status", status: "dev_complete" },
          { do: "agent_done", agent: "dev" },
        ],
      },
    });
    await sendMessage(program, "Run it");
    const row = (command: string) =>
      `[...document.querySelectorAll('.dev-stream .sr-term')].find((r) => r.querySelector('.sr-term__command')?.textContent === ${JSON.stringify(command)})`;
    await waitFor(`return !!${row("npm run dev")}?.querySelector("button")`);
    // Marked, so the rows drawn after the reconnect can be told from these.
    await program.session.execute(`${row("npm run dev")}.dataset.before = "1"`);

    const switches = async () => {
      const { connections } = await standIns.engineControl<{
        connections: { messages: { type: string }[] }[];
      }>("received");
      return connections.flatMap((c) => c.messages).filter((m) => m.type === "project_switch")
        .length;
    };
    const before = await switches();
    await standIns.engineControl("disconnect", {});
    await waitFor(
      `return !${row("npm run dev")}?.dataset.before && !!${row("npm run dev")}`,
      30_000,
    );
    expect(await switches()).toBeGreaterThan(before);
    // The whole run so far is back: the finished install and the server with its output.
    expect(await read(`${row("npm install")}?.dataset.status ?? ""`)).toBe("done");
    expect(await read(`${row("npm run dev")}.innerText`)).toContain("VITE ready");

    await program.session.execute(`${row("npm run dev")}.querySelector("button").click()`);
    await waitFor(`return ${row("npm run dev")}?.innerText.includes("stopped")`);
    await waitFor(`return ${text("[data-testid=dev-stream-state]")} === "Finished"`);
  });

  it("the design step's gate starts the Designer, whose sketch fills the canvas", async () => {
    await openProject(program, "Design");
    await standIns.engineControl("scenario", { name: "design" });
    await sendMessage(program, "Looks good");

    await waitFor(`return ${text(".gate-card__accept")} === "Start Design"`);
    await program.session.click(".gate-card__accept");
    await waitFor(`return ${text(".message-list-content")}.includes("The Designer is sketching")`);

    await program.session.click("button.canvas-toggle");
    await waitFor("return !!document.querySelector('[data-testid=design-canvas] .design-chat')");
    await waitFor(
      `return ${text("[data-testid=design-canvas] .design-chat")}.includes("On it: A calm booking page")`,
    );
    await waitFor(
      "return document.querySelector('iframe.design-frame')?.src.includes('file=home-mock.html')",
      30_000,
    );
    await waitFor(
      `return ${text("[data-testid=design-canvas] .design-chat")}.includes("Both designs are on the canvas")`,
      30_000,
    );
    if (shotDir) writeFileSync(join(shotDir, "design-started.png"), program.picture());
    await program.session.click("button[aria-label='Close design canvas']");
    await waitFor("return !document.querySelector('[data-testid=design-canvas]')");
  });

  it("the developer tests the app itself: Watch live shows its own tile with frames and its talk", async () => {
    const mainHandle = await program.session.windowHandle();
    await openProject(program, "Self test");
    await standIns.engineControl("scenario", { name: "self-test" });
    await sendMessage(program, "Check it");
    await waitFor(
      `return ${text(".chat-notice.testing")}.includes("The developer is testing your app…")`,
    );
    await program.session.execute(
      "[...document.querySelectorAll('.chat-notice.testing button')].find((b) => b.textContent.includes('Watch live')).click()",
    );
    await program.session.switchToWindowAt("#testlive", mainHandle);
    try {
      await waitFor("return !!document.querySelector('[data-testid=testlive-window]')");
      await waitFor("return document.querySelectorAll('[data-testid=live-tile]').length === 1");
      expect(await read(text("[data-testid=live-tile]"))).toContain("Developer");
      // Its frames are drawn: the waiting placeholder goes.
      await waitFor(
        "return !!document.querySelector('.tl-tile__frame') && !document.querySelector('.tl-tile__waiting')",
      );
      await waitFor(
        "return [...document.querySelectorAll('.tl-chat__line strong')].some((s) => s.textContent === 'Developer:')",
      );
    } finally {
      await program.session.switchToWindow(mainHandle);
    }
    await waitFor("return !document.querySelector('.chat-notice.testing')", 30_000);
  });
});
