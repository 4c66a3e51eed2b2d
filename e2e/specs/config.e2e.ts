// The project's config and secrets in the real program against the stand-in Engine: an agent's
// write shows the writing view and then a diff card, edits reach the Engine's store and flash
// saved, a bad number is put back without a save, and no secret value reaches any log.
import { mkdtempSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { createProject, launchSignedIn, openProject, sendMessage } from "../lib/chat";
import { ensureDisplay, type Program, stopDisplay } from "../lib/program";
import { leaks, pageLog, recordPageConsole } from "../lib/secretLogs";
import { engineUrl, StandIns } from "../lib/standins";
import { until } from "../lib/wait";

afterAll(() => stopDisplay());

const SECRET = "sk_live_e2e_93be4471c";
const PROVISIONED = "postgres://norb:pw-e2e-5d1a@db/app";

const firstWrite = {
  name: "first-write",
  steps: [
    { do: "agent_start", agent: "dev" },
    {
      do: "settings_write",
      set: "config",
      entries: [
        { key: "dark", label: "Dark mode", type: "toggle", value: false },
        { key: "columns", label: "Columns", type: "number", value: 4.5 },
      ],
    },
    {
      do: "settings_write",
      set: "secrets",
      entries: [
        { key: "STRIPE_KEY", label: "Stripe key", type: "text", secret: true },
        {
          key: "DATABASE_URL",
          label: "Database",
          type: "text",
          secret: true,
          provisioned: true,
          value: PROVISIONED,
        },
      ],
    },
    { do: "agent_done", agent: "dev" },
  ],
};

const secondWrite = {
  name: "second-write",
  steps: [
    { do: "agent_start", agent: "dev" },
    {
      do: "settings_write",
      set: "config",
      hold_ms: 1500,
      entries: [
        { key: "columns", label: "Columns", type: "number", value: 6 },
        { key: "accent", label: "Accent", type: "color", value: "#3366ff" },
      ],
    },
    { do: "agent_done", agent: "dev" },
  ],
};

describe("project config and secrets", () => {
  let standIns: StandIns;
  let program: Program;
  let projectId: string;
  const dir = mkdtempSync(join(tmpdir(), "norb-e2e-config-"));
  const standInLog = join(dir, "standins.log");
  const hostLog = join(dir, "host.log");

  beforeAll(async () => {
    await ensureDisplay();
    standIns = await StandIns.start({ logFile: standInLog });
    projectId = await createProject(standIns, "Configured");
    program = await launchSignedIn(standIns, {}, hostLog);
    await recordPageConsole(program);
  });
  afterAll(async () => {
    await program?.quit();
    await standIns?.stop();
  });

  const execute = <T>(script: string) => program.session.execute<T>(script);
  const waitFor = <T>(script: string, timeoutMs = 20_000) =>
    program.session.waitFor<T>(script, timeoutMs);
  const stored = async (set: "config" | "secrets") =>
    (await (await fetch(`${engineUrl}/api/projects/${projectId}/${set}`)).json()) as {
      values: Record<string, unknown>;
    };
  const showTab = (name: string) =>
    execute(
      `[...document.querySelectorAll('.sidebar-tab')].find((t) => t.textContent.trim() === ${JSON.stringify(name)}).click()`,
    );
  const row = (key: string) => `document.querySelector('.config-row[data-key="${key}"]')`;

  it("shows an agent's write: the writing view, then the rows and a +1 ~1 card", async () => {
    await openProject(program, "Configured");
    await showTab("Config");
    await waitFor(
      "return document.querySelector('.config-empty')?.innerText.includes('No settings yet')",
    );
    await standIns.engineControl("scenario", { scenario: firstWrite });
    await sendMessage(program, "add a dark mode switch");
    await waitFor(`return !!${row("dark")}`);
    // The next message starts a turn only once this one has ended.
    await until(
      async () =>
        (await standIns.engineControl<{ busy_projects: string[] }>("status")).busy_projects
          .length === 0
          ? true
          : undefined,
      "the first write's turn to end",
    );

    await standIns.engineControl("scenario", { scenario: secondWrite });
    await sendMessage(program, "more columns and an accent colour");
    await waitFor(
      "return document.querySelector('.config-tab.is-writing')?.innerText.includes('Dev Agent is updating config…')",
    );
    expect(await execute("return document.querySelectorAll('.config-skeleton-row').length")).toBe(
      5,
    );
    const card = await waitFor<string>(
      "const cards = [...document.querySelectorAll('.settings-diff-card--config')]; const last = cards[cards.length - 1]; return last && cards.length === 2 && last.innerText",
    );
    expect(card).toContain("Updated project config");
    expect(
      await execute(
        "const cards = document.querySelectorAll('.settings-diff-card--config'); return [...cards[cards.length - 1].querySelectorAll('.settings-diff-count')].map((c) => c.textContent)",
      ),
    ).toEqual(["+1", "~1"]);
    expect(card).toContain('"#3366ff"');
    await waitFor(`return ${row("columns")}?.querySelector('input').value === '6'`);
  });

  it("masks secrets in the tab and in the chat's card", async () => {
    const secretsCard = await execute<string>(
      "return document.querySelector('.settings-diff-card--secrets')?.innerText",
    );
    expect(secretsCard).toContain("Updated secrets");
    expect(secretsCard).toContain("••••••");
    expect(secretsCard).toContain("Not set");
    expect(secretsCard).not.toContain(PROVISIONED);
    await showTab("Secrets");
    await waitFor(`return !!${row("DATABASE_URL")}`);
    const provisioned = await execute<string>(`return ${row("DATABASE_URL")}.innerText`);
    expect(provisioned).toContain("auto");
    expect(provisioned).toContain("••••••••••••••••");
    expect(provisioned).not.toContain(PROVISIONED);
    expect(await execute(`return ${row("STRIPE_KEY")}.querySelector('input').type`)).toBe(
      "password",
    );

    await program.session.type(`.config-row[data-key="STRIPE_KEY"] input`, `  ${SECRET}  \uE004`);
    await until(
      async () => ((await stored("secrets")).values.STRIPE_KEY === SECRET ? true : undefined),
      "the secret in the Engine's store",
    );
    await waitFor(`return ${row("STRIPE_KEY")}.classList.contains('is-saved')`);
  });

  it("saves a toggled switch to the Engine's store and flashes the row", async () => {
    await showTab("Config");
    await program.session.click('.config-row[data-key="dark"] [role=switch]');
    await waitFor(`return ${row("dark")}.classList.contains('is-saved')`, 5000);
    expect((await stored("config")).values.dark).toBe(true);
    expect(await execute(`return ${row("dark")}.innerText`)).toContain("ON");
  });

  it("puts a number field back when it is left holding 12a, sending nothing", async () => {
    const field = '.config-row[data-key="columns"] input';
    await execute(`document.querySelector('${field}').select()`);
    await program.session.type(field, "12a\uE004");
    await waitFor(`return document.querySelector('${field}').value === '6'`);
    // A later save is logged by the Engine; none for the bad text may come before it.
    await program.session.click('.config-row[data-key="columns"] [aria-label="Increase Columns"]');
    await until(
      async () => ((await stored("config")).values.columns === 7 ? true : undefined),
      "the stepped number",
    );
    const saves = readFileSync(standInLog, "utf8")
      .split("\n")
      .filter((line) => line.includes(`config columns saved on ${projectId}`));
    expect(saves).toHaveLength(1);
  });

  it("keeps a value whose save failed while the Engine was down when the tab is shown again", async () => {
    await showTab("Config");
    const field = '.config-row[data-key="columns"] input';
    await standIns.killEngine();
    await program.session.type(field, `${"\uE003".repeat(8)}9\uE004`);
    await waitFor(`return ${row("columns")}.innerText.includes("Not saved")`);
    await showTab("Secrets");
    await showTab("Config");
    await waitFor(`return ${row("columns")}?.querySelector('input').value === '9'`);
    expect(await execute(`return ${row("columns")}.innerText`)).toContain("Not saved");
    await standIns.restartEngine();
    await program.session.click(field);
    await program.session.type(field, "\uE004");
    await until(
      async () => ((await stored("config")).values.columns === 9 ? true : undefined),
      "the value in the Engine's store",
    );
    await waitFor(`return !${row("columns")}.innerText.includes("Not saved")`);
  });

  it("writes no secret value to any log", async () => {
    const found = leaks(
      [SECRET, PROVISIONED],
      {
        page: await pageLog(program),
        host: readFileSync(hostLog, "utf8"),
        standIns: readFileSync(standInLog, "utf8"),
      },
      [program.dataHome],
    );
    expect(found).toEqual([]);
  });
});
