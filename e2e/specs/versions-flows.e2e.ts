// Versions in the real program against the stand-in Engine: a rewind to an earlier point brings
// the project folder's files back as they were, as the canvas's file browser shows them.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { createProject, launchSignedIn, openProject, sendMessage } from "../lib/chat";
import { ensureDisplay, type Program, stopDisplay } from "../lib/program";
import { StandIns } from "../lib/standins";
import { eventually } from "../lib/wait";

afterAll(() => stopDisplay());

const BUILD = {
  name: "two-points",
  steps: [
    { do: "agent_start" },
    { do: "say", text: "Writing the plan, then an extra page." },
    { do: "agent_done" },
    { do: "agent_start", agent: "dev" },
    { do: "dev_status", status: "dev_starting" },
    { do: "tool", agent: "dev", tool: "create_file", file_path: "plan.md", content: "# Plan\n" },
    { do: "rewind_point", title: "Plan written", files_changed: 1, lines_added: 1 },
    { do: "tool", agent: "dev", tool: "create_file", file_path: "extra.md", content: "# Extra\n" },
    { do: "rewind_point", title: "Extra page written", files_changed: 1, lines_added: 1 },
    { do: "dev_status", status: "dev_complete" },
    { do: "agent_done", agent: "dev" },
  ],
};

describe("versions flows", () => {
  let standIns: StandIns;
  let program: Program;
  let mainHandle = "";

  beforeAll(async () => {
    await ensureDisplay();
    standIns = await StandIns.start({ engineEnv: { SIM_PACE_MS: "10" } });
    await createProject(standIns, "Rewound");
    program = await launchSignedIn(standIns);
    mainHandle = await program.session.windowHandle();
    await openProject(program, "Rewound");
  });
  afterAll(async () => {
    await program?.quit();
    await standIns?.stop();
  });

  const session = () => program.session;
  const waitFor = <T>(script: string, timeoutMs = 20_000) =>
    session().waitFor<T>(script, timeoutMs);
  const row = (name: string) => `document.querySelector('.qv-row[title=${JSON.stringify(name)}]')`;

  /** The files at the top of the project folder, as the canvas's file browser lists them. */
  async function filesShown(): Promise<string[]> {
    await session().clickWhenUncovered("button.canvas-toggle");
    await waitFor("return !!document.querySelector('[data-testid=design-canvas]')");
    await waitFor(
      "const tab = [...document.querySelectorAll('button[role=tab]')].find((b) => b.textContent.includes('Mini Quarvel')); if (tab) tab.click(); return !!tab;",
    );
    await waitFor(`return !!${row("plan.md")}`);
    const names = await session().execute<string[]>(
      "return [...document.querySelectorAll('.qv-row')].map((r) => r.getAttribute('title'))",
    );
    await session().clickWhenUncovered("button[aria-label='Close design canvas']");
    await waitFor("return !document.querySelector('[data-testid=design-canvas]')");
    return names;
  }

  it("a rewind to the earlier point takes away the file written after it", async () => {
    await standIns.engineControl("scenario", { scenario: BUILD });
    await sendMessage(program, "Build it");
    await eventually(
      async () =>
        (await standIns.engineControl<{ busy_projects: string[] }>("status")).busy_projects
          .length === 0,
      "the build to end",
      30_000,
    );
    expect(await filesShown()).toEqual(expect.arrayContaining(["plan.md", "extra.md"]));

    // The versions window: pick the earlier point and rewind to it.
    await session().execute(
      "[...document.querySelectorAll('.sidebar-tab')].find((b) => b.title === 'Open Versions').click()",
    );
    await session().switchToWindowAt("#versions", mainHandle);
    await waitFor(
      "return [...document.querySelectorAll('.vt-group .vt-row .vt-row__title')].some((e) => e.textContent === 'Plan written')",
    );
    await session().execute(
      "[...document.querySelectorAll('.vt-group .vt-row')].find((r) => r.querySelector('.vt-row__title').textContent === 'Plan written').querySelector('.vt-row__main').click()",
    );
    await session().clickWhenUncovered(".vt-rewind");
    await session().execute(
      "[...document.querySelectorAll('.vt-confirm button')].find((b) => b.textContent === 'Rewind').click()",
    );
    await eventually(
      async () =>
        (
          await session()
            .windowHandles()
            .catch(() => [])
        ).length === 1,
      "the versions window to close",
    );
    await session().switchToWindow(mainHandle);
    await waitFor("return !!document.querySelector('[data-testid=main-app]')", 30_000);
    await waitFor("return !document.querySelector('[data-testid=rewind-overlay]')", 30_000);
    await waitFor("return !!document.querySelector('.sidebar-project.is-active')", 30_000);

    const after = await filesShown();
    expect(after).toContain("plan.md");
    expect(after).not.toContain("extra.md");
  });
});
