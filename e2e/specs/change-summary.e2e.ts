// The change summary in the real program against the stand-in Engine: accepting the gate starts a
// developer run whose writes count up live in the line at the foot of the chat; the open list
// previews a file highlighted; the summary is there, folded, after a restart; and the Engine's
// closing summary replaces the list.
import { writeFileSync } from "node:fs";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { createProject, launchSignedIn, openProject, sendMessage } from "../lib/chat";
import { ensureDisplay, Program, stopDisplay } from "../lib/program";
import { StandIns } from "../lib/standins";

afterAll(() => stopDisplay());

const shotDir = process.env.NORB_SHOT_DIR;
const APP_TS = [
  'import { render } from "./render";',
  "",
  "export function start(root: HTMLElement): void {",
  '  const title = "Todo";',
  "  render(root, title);",
  "}",
  "",
].join("\n");

describe("change summary", () => {
  let standIns: StandIns;
  let program: Program;

  beforeAll(async () => {
    await ensureDisplay();
    standIns = await StandIns.start({ engineEnv: { SIM_PACE_MS: "10" } });
    await createProject(standIns, "Summary");
    program = await launchSignedIn(standIns);
  });
  afterAll(async () => {
    await program?.quit();
    await standIns?.stop();
  });

  const waitFor = <T>(script: string, timeoutMs = 20_000) =>
    program.session.waitFor<T>(script, timeoutMs);
  const execute = <T>(script: string) => program.session.execute<T>(script);
  const lineText = "document.querySelector('.ds')?.innerText.replace(/\\s+/g, ' ').trim() ?? ''";
  const rows = () =>
    execute<string[]>(
      "return [...document.querySelectorAll('.ds-row')].map((r) => r.title.replace(' — click to preview', ''))",
    );

  it("counts up live after the gate and previews a file from the open list", async () => {
    await openProject(program, "Summary");
    await standIns.engineControl("scenario", {
      scenario: {
        name: "summary",
        steps: [
          { do: "agent_start" },
          { do: "say", text: "Ready to build." },
          { do: "agent_done" },
          {
            do: "gate",
            request_type: "request_step",
            display_data: { steps: [{ step: 1, title: "Write the app" }] },
            accept: [
              { do: "agent_start", agent: "dev" },
              { do: "dev_status", status: "dev_starting" },
              { do: "pause", ms: 1500 },
              {
                do: "tool",
                agent: "dev",
                tool: "create_file",
                file_path: "src/app.ts",
                content: APP_TS,
              },
              { do: "pause", ms: 2000 },
              {
                do: "tool",
                agent: "dev",
                tool: "create_file",
                file_path: "src/styles.css",
                content: "body {\n  margin: 0;\n}\n",
              },
              { do: "pause", ms: 1500 },
              { do: "dev_status", status: "dev_complete", step_number: 1 },
              { do: "agent_done", agent: "dev" },
            ],
          },
        ],
      },
    });
    await sendMessage(program, "build it");
    await waitFor("return !!document.querySelector('.gate-card__accept')");
    await program.session.click(".gate-card__accept");

    await waitFor(`const t = ${lineText}; return t.includes("+6") && t.includes("+1 file")`);
    expect(await execute<boolean>("return !!document.querySelector('.ds.ds--live')")).toBe(true);
    expect(await execute<string>(`return ${lineText}`)).toContain("Dev Agent");
    await waitFor(`const t = ${lineText}; return t.includes("+9") && t.includes("+2 files")`);

    await program.session.click(".ds");
    await waitFor("return document.querySelectorAll('.ds-row').length === 2");
    expect(await rows()).toEqual(["src/app.ts", "src/styles.css"]);
    expect(
      await execute<string>("return document.querySelector('.ds-group__folder').innerText"),
    ).toBe("src/");
    if (shotDir) writeFileSync(`${shotDir}/change-summary-list.png`, program.picture());

    await program.session.click(".ds-row[title^='src/app.ts']");
    const dialog = "document.querySelector('[role=dialog][aria-label=\"app.ts\"]')";
    await waitFor(`return !!${dialog}?.querySelector('.hljs-keyword')`);
    const shown = await execute<string>(`return ${dialog}.innerText`);
    expect(shown).toContain("TypeScript");
    expect(shown).toContain('const title = "Todo";');
    if (shotDir) writeFileSync(`${shotDir}/change-summary-preview.png`, program.picture());
    await program.session.type(".file-preview__close", "\uE00C");
    await waitFor("return !document.querySelector('.file-preview')");
  });

  it("shows the same summary, folded, after a restart", async () => {
    const before = await execute<string>(`return ${lineText}`);
    const projectId = await execute<string>(
      "return localStorage.getItem('norb_selected_project_id')",
    );
    // Live results are stored once they pause; wait for the stored copy before quitting.
    await waitFor(
      `return JSON.parse(localStorage.getItem('norb_dev_summary_${projectId}') ?? 'null')?.files.length === 2`,
    );
    const dataHome = program.dataHome;
    await program.quit({ keepData: true });
    program = await Program.launch({ dataHome });
    await program.untilShown("document.querySelector('.ds')");
    expect(await execute<string>(`return ${lineText}`)).toBe(before);
    expect(
      await execute<boolean>(
        "return !document.querySelector('.ds--live') && !document.querySelector('.ds-list')",
      ),
    ).toBe(true);
  });

  it("the Engine's closing summary replaces the list", async () => {
    await program.session.click(".ds");
    await waitFor("return document.querySelectorAll('.ds-row').length === 2");
    await standIns.engineControl("send", {
      message: {
        type: "dev_summary",
        data: {
          files: [
            { path: "src/app.ts", added: 6, removed: 0, status: "added" },
            { path: "src/main.ts", added: 2, removed: 1, status: "renamed" },
          ],
        },
      },
    });
    await waitFor("return document.querySelector('.ds-row[title^=\"src/main.ts\"]')");
    expect(await rows()).toEqual(["src/app.ts", "src/main.ts"]);
    const main = await execute<string>(
      "return document.querySelector('.ds-row[title^=\"src/main.ts\"]').innerText",
    );
    expect(main).toContain("Dev Agent");
    expect(main).toContain("+2");
    await waitFor(`const t = ${lineText}; return t.includes("+8") && t.includes("−1")`);
  });
});
