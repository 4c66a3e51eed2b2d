// The developer's workspace in the real program against the stand-in Engine:
// the dock follows a run and clears after it, Cancel and a paused run's Stop
// reach the Engine, sub-agents can be killed from their panel, and in the
// stream layout the sidebar follows the run and questions are answered inline.
import { writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { createProject, launchSignedIn, openProject, sendMessage } from "../lib/chat";
import { ensureDisplay, type Program, stopDisplay } from "../lib/program";
import { StandIns } from "../lib/standins";
import { until } from "../lib/wait";

afterAll(() => stopDisplay());

interface Received {
  type: string;
  data?: Record<string, unknown>;
}

const VITE_CONFIG =
  'import { defineConfig } from "vite";\nimport react from "@vitejs/plugin-react";\n\nexport default defineConfig({\n  plugins: [react()],\n});\n';

/** A gate whose acceptance writes a file, installs, and completes. */
const BUILD = {
  name: "dock-build",
  steps: [
    { do: "agent_start" },
    { do: "say", text: "Ready to build step 1." },
    { do: "agent_done" },
    {
      do: "gate",
      request_type: "request_step",
      display_data: { steps: [{ step: 1, title: "Set up the project" }] },
      accept: [
        { do: "agent_start", agent: "dev" },
        { do: "dev_status", status: "dev_starting" },
        { do: "dev_status", status: "step_starting", step_number: 1, step_title: "Skeleton" },
        { do: "reason", agent: "dev", model: "gemini", text: "Configure the build first." },
        {
          do: "tool",
          agent: "dev",
          tool: "create_file",
          file_path: "vite.config.ts",
          content: VITE_CONFIG,
        },
        { do: "pause", ms: 1500 },
        {
          do: "command",
          agent: "dev",
          command: "npm install",
          output: ["\u001b[32madded 212 packages\u001b[0m in 6s\n"],
        },
        { do: "pause", ms: 1500 },
        { do: "dev_status", status: "dev_complete", step_number: 1 },
        { do: "agent_done", agent: "dev" },
      ],
    },
  ],
};

const devRun = (name: string, steps: object[]) => ({
  name,
  steps: [
    { do: "agent_start", agent: "dev" },
    { do: "dev_status", status: "dev_starting" },
    ...steps,
  ],
});

describe("developer workspace", () => {
  let standIns: StandIns;
  let program: Program;

  beforeAll(async () => {
    await ensureDisplay();
    standIns = await StandIns.start({ engineEnv: { SIM_PACE_MS: "20" } });
    await createProject(standIns, "Workshop");
    program = await launchSignedIn(standIns);
    await openProject(program, "Workshop");
    await useLayout("dock");
  });
  afterAll(async () => {
    await program?.quit();
    await standIns?.stop();
  });

  const execute = <T>(script: string) => program.session.execute<T>(script);
  const waitFor = <T>(script: string, timeoutMs = 20_000) =>
    program.session.waitFor<T>(script, timeoutMs);
  /** Keeps a picture of the window for a look at the views. */
  const snap = (name: string) =>
    writeFileSync(join(tmpdir(), `norb-${name}.png`), program.picture());
  const queue = (scenario: object) => standIns.engineControl("scenario", { scenario });

  async function received(type: string): Promise<Received[]> {
    const { connections } = await standIns.engineControl<{
      connections: { messages: Received[] }[];
    }>("received");
    return connections.flatMap((c) => c.messages).filter((m) => m.type === type);
  }
  const waitReceived = (type: string, count: number) =>
    until(async () => {
      const list = await received(type);
      return list.length >= count ? list : undefined;
    }, `${count} ${type}`);

  async function useLayout(layout: "dock" | "stream") {
    await execute(`localStorage.setItem('norb_dev_layout', '${layout}'); location.reload();`);
    await waitFor("return !!document.querySelector('[data-testid=main-app] .status-bar')");
    // The selected project comes back with the page; its snapshot draws the chat again.
    await waitFor(
      "return !!document.querySelector('[data-testid=right-sidebar]') && !!document.querySelector('.chat-input textarea')",
    );
  }

  /** Records, as they happen, what the dock showed; the run moves on faster than a poll. */
  const recordDock = () =>
    execute(`
      window.__seen = {};
      const check = () => {
        const seen = window.__seen;
        const code = document.querySelector('[data-testid=dev-code]')?.textContent ?? '';
        if (document.querySelector('.dev-code__name')?.textContent === 'vite.config.ts' && code.includes('plugins: [react()]')) seen.code = true;
        const shell = document.querySelector('.dev-dock__slot[data-pane=shell]');
        if (document.querySelector('.dev-tab.is-active[data-tab=shell]') && shell && shell.textContent.includes('npm install') && shell.getBoundingClientRect().width > 0) seen.terminal = true;
        if (document.querySelector('.dev-tab.is-active[data-tab=activity]') && document.querySelectorAll('[data-testid=dev-activities] .dev-activity.is-done').length >= 2) seen.activity = true;
        if ([...document.querySelectorAll('[data-testid=dev-status] .dev-button')].some((b) => b.textContent.includes('Cancel'))) seen.cancel = true;
      };
      window.__observer?.disconnect();
      window.__observer = new MutationObserver(check);
      window.__observer.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
    `);

  it("follows a run in the dock: the file in Code, the command in Terminal, done rows in Activity, then clears", async () => {
    await queue(BUILD);
    await recordDock();
    await sendMessage(program, "build it");
    await waitFor("return !!document.querySelector('.gate-card__accept')");
    await program.session.click(".gate-card__accept");
    await waitFor("return !!document.querySelector('[data-testid=dev-dock].is-open')");
    await waitFor("return window.__seen.activity === true", 30_000);
    snap("dev-dock");
    expect(await execute("return window.__seen")).toMatchObject({
      code: true,
      terminal: true,
      activity: true,
      cancel: true,
    });
    // Cleared three seconds after completion: the dock leaves with the workspace.
    const completedAt = Date.now();
    await waitFor("return !document.querySelector('[data-testid=dev-dock]')", 10_000);
    expect(Date.now() - completedAt).toBeGreaterThan(1500);
  });

  it("Cancel stops a slowed run: the Engine hears it, the dock says Cancelled and clears", async () => {
    await queue(
      devRun("slow-run", [
        { do: "held_command", command: "npm run build", output: ["building…\n"] },
      ]),
    );
    await sendMessage(program, "build slowly");
    const cancel =
      "[...document.querySelectorAll('[data-testid=dev-status] .dev-button')].find((b) => b.textContent.includes('Cancel'))";
    await waitFor(`return !!${cancel}`);
    await execute(`${cancel}.click()`);
    const [sent] = await waitReceived("cancel", 1);
    expect(sent?.data).toEqual({ agent: "dev" });
    await waitFor(
      "return [...document.querySelectorAll('[data-testid=dev-status] .dev-chip')].some((c) => c.textContent === 'Cancelled')",
    );
    await waitFor("return !document.querySelector('[data-testid=dev-dock]')", 10_000);
  });

  it("a paused run's Stop sends agent_stop with its run id and clears the line at once", async () => {
    await queue(devRun("paused-run", [{ do: "dev_pause", cause: "round_cap" }]));
    await sendMessage(program, "build until the cap");
    const line = "document.querySelector('[data-testid=dev-status] .dev-status-line.is-dead')";
    await waitFor(
      `return ${line}?.textContent.includes('round cap reached — the build hit its safety ceiling')`,
    );
    const stop =
      "[...document.querySelectorAll('[data-testid=dev-status] .dev-button')].find((b) => b.textContent === 'Stop')";
    await execute(`${stop}.click()`);
    expect(await execute<boolean>(`return !${line}`)).toBe(true);
    const [sent] = await waitReceived("agent_stop", 1);
    expect(sent?.data?.run_id).toMatch(/^run-/);
  });

  it("lists running sub-agents, kills them, and closes the panel with the last", async () => {
    await queue({
      name: "helpers",
      steps: [
        {
          do: "subagent_start",
          id: "h-lint",
          parent: "dev",
          prompt: "Lint   the\nproject",
          skill_label: "Lint",
        },
        {
          do: "subagent_start",
          id: "h-docs",
          parent: "main",
          prompt: "Write docs",
          model: "claude-haiku",
        },
        { do: "subagents_wait" },
      ],
    });
    await sendMessage(program, "spawn helpers");
    const button = "document.querySelector('[data-testid=subagents-button]')";
    await waitFor(`return ${button}?.textContent === '2 sub-agents running'`);
    await program.session.click("[data-testid=subagents-button]");
    await waitFor(
      "return document.querySelectorAll('.subagent-panel.is-open .subagent-row').length === 2",
    );
    expect(
      await execute<string>(
        "return document.querySelector('.subagent-row[data-id=h-lint] .subagent-row__prompt').textContent",
      ),
    ).toBe("Lint the project");
    snap("subagent-panel");
    await execute("document.querySelector('.subagent-row[data-id=h-lint] .dev-button').click()");
    await waitFor(`return ${button}?.textContent === '1 sub-agent running'`);
    expect((await waitReceived("subagent_kill", 1))[0]?.data).toEqual({ id: "h-lint" });
    await execute("document.querySelector('.subagent-row[data-id=h-docs] .dev-button').click()");
    await waitFor(`return !${button} && !document.querySelector('.subagent-panel.is-open')`);
  });

  it("in the stream layout the sidebar follows the run, questions are answered inline, and the tab returns", async () => {
    await useLayout("stream");
    await execute(
      "[...document.querySelectorAll('.sidebar-tabs .sidebar-tab')].find((b) => b.textContent.trim() === 'Config').click()",
    );
    await waitFor(
      "return document.querySelector('.right-sidebar__content')?.dataset.tab === 'config'",
    );
    await queue(
      devRun("asking-run", [
        { do: "reason", agent: "dev", model: "gemini", text: "One thing to settle first." },
        {
          do: "questions",
          agent: "dev",
          blocking: true,
          wait: true,
          questions: [
            { id: "port", type: "text", question: "Which port should the dev server use?" },
          ],
        },
        { do: "command", agent: "dev", command: "npm run dev -- --port 5174", output: ["ready\n"] },
        { do: "pause", ms: 800 },
        { do: "dev_status", status: "dev_complete" },
        { do: "agent_done", agent: "dev" },
      ]),
    );
    await sendMessage(program, "ask me first");
    await waitFor("return !!document.querySelector('[data-testid=dev-stream]')");
    const input = "[data-testid=dev-stream] .devq.is-pending input.devq__input";
    await waitFor(`return !!document.querySelector(${JSON.stringify(input)})`);
    snap("dev-stream");
    await program.session.type(input, "5174");
    await execute(
      "[...document.querySelectorAll('[data-testid=dev-stream] .devq .dev-button')].find((b) => b.textContent === 'Submit').click()",
    );
    const [answer] = await waitReceived("submit_questions", 1);
    expect(answer?.data?.answers).toMatchObject({ port: { text: "5174" } });
    expect(String(answer?.data?.batch_id)).toMatch(/^batch-/);
    await waitFor(
      "return document.querySelector('[data-testid=dev-stream] .sr-term__command')?.textContent.includes('npm run dev')",
    );
    await waitFor(
      "return document.querySelector('.right-sidebar__content')?.dataset.tab === 'config'",
      20_000,
    );
  });
});
