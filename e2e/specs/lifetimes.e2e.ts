// What belongs to a project ends with it, in the real program against the stand-in Engine:
// a developer run's clear timer started in one project does not clear the next project's
// dock, and the versions window follows the main window to another project and back.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { createProject, launchSignedIn, openProject, sendMessage } from "../lib/chat";
import { ensureDisplay, type Program, stopDisplay } from "../lib/program";
import { StandIns } from "../lib/standins";
import { eventually } from "../lib/wait";

afterAll(() => stopDisplay());

/** The developer's clear follows its run's end by this long (3000 ms), with a margin. */
const PAST_CLEAR_MS = 4500;
const POINT_TITLE = "Step 1: Lay out the shop";

/** A developer run that lands a version and completes, then a short main reply. */
const RUN = {
  name: "short-dev-run",
  steps: [
    { do: "agent_start", agent: "dev" },
    { do: "dev_status", status: "dev_starting" },
    {
      do: "tool",
      agent: "dev",
      tool: "create_file",
      file_path: "shop.ts",
      content: "export {};\n",
    },
    { do: "rewind_point", kind: "dev", title: POINT_TITLE, files_changed: 1, lines_added: 1 },
    { do: "dev_status", status: "dev_complete", step_number: 1 },
    { do: "agent_done", agent: "dev" },
    { do: "agent_start" },
    { do: "say", text: "The shop is laid out." },
    { do: "agent_done" },
  ],
};

describe("lifetimes across a project switch", () => {
  let standIns: StandIns;
  let program: Program;
  let mainHandle = "";

  beforeAll(async () => {
    await ensureDisplay();
    standIns = await StandIns.start({ engineEnv: { SIM_PACE_MS: "20" } });
    await createProject(standIns, "Shop");
    await createProject(standIns, "Blog");
    program = await launchSignedIn(standIns);
    mainHandle = await program.session.windowHandle();
    // The dock layout shows the developer's workspace under the chat.
    await program.session.execute(
      "localStorage.setItem('norb_dev_layout', 'dock'); location.reload();",
    );
    await program.session.waitFor("return !!document.querySelector('[data-testid=main-app]')");
    await openProject(program, "Shop");
  }, 120_000);

  afterAll(async () => {
    await program?.quit();
    await standIns?.stop();
  });

  const session = () => program.session;
  const execute = <T>(script: string, args: unknown[] = []) => session().execute<T>(script, args);

  it("a run's clear timer from the last project leaves the next project's dock alone", async () => {
    await standIns.engineControl("scenario", { scenario: RUN });
    await sendMessage(program, "lay out the shop");
    // The reply comes right after the run's end: its clear timer is running now.
    await session().waitFor(
      "return document.querySelector('[data-testid=main-app]').innerText.includes('The shop is laid out.')",
      30_000,
    );
    const ended = Date.now();
    await openProject(program, "Blog");
    // The second project's own developer work, as its Engine would report it.
    await standIns.engineControl("send", {
      messages: [
        { type: "phase_change", data: { phase: "development", milestone: 1 } },
        {
          type: "tool_call_start",
          agent: "dev",
          data: { call_id: "blog-read", tool_name: "read_file", label: "Read posts.md" },
        },
      ],
    });
    await session().waitFor(
      "return !!document.querySelector('[data-testid=dev-dock]') && document.querySelector('[data-testid=dev-activities]')?.textContent.includes('Read posts.md')",
    );
    await execute(`
      window.__dockGone = false;
      window.__dockWatch?.disconnect();
      window.__dockWatch = new MutationObserver(() => {
        if (!document.querySelector('[data-testid=dev-dock]')) window.__dockGone = true;
      });
      window.__dockWatch.observe(document.body, { childList: true, subtree: true });`);
    await eventually(async () => Date.now() - ended > PAST_CLEAR_MS, "the first run's clear time");
    expect(await execute<boolean>("return window.__dockGone")).toBe(false);
    expect(
      await execute<string>(
        "return document.querySelector('[data-testid=dev-activities]')?.textContent ?? ''",
      ),
    ).toContain("Read posts.md");
  });

  it("the versions window follows the main window to another project and back", async () => {
    await execute(
      "[...document.querySelectorAll('.sidebar-tab')].find((b) => b.title === 'Open Versions').click()",
    );
    await session().switchToWindowAt("#versions", mainHandle);
    const versionsHandle = await session().windowHandle();
    const timelineText = () =>
      execute<string>("return document.querySelector('.vt-list')?.textContent ?? ''");
    const rows = () =>
      execute<string[]>(
        "return [...document.querySelectorAll('.vt-group .vt-row .vt-row__title')].map((e) => e.textContent)",
      );
    await eventually(
      async () => (await timelineText()).includes("No versions yet"),
      "the second project's empty timeline",
    );

    await session().switchToWindow(mainHandle);
    await openProject(program, "Shop");
    await session().switchToWindow(versionsHandle);
    await eventually(async () => (await rows()).includes(POINT_TITLE), "the first project's point");
    expect(await rows()).toEqual([POINT_TITLE]);

    await session().switchToWindow(mainHandle);
    await openProject(program, "Blog");
    await session().switchToWindow(versionsHandle);
    await eventually(
      async () => (await timelineText()).includes("No versions yet"),
      "the second project's timeline again",
    );
    expect(await rows()).toEqual([]);
  });
});
