// Model keys, the rejected-key notice and the usage list in the real program against the
// stand-ins: a key is saved, checked and removed in the settings dialog, "Fix key" opens API
// Keys, a pushed usage event tops the list, and no key reaches any log.
import { mkdtempSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { createProject, launchSignedIn, openProject } from "../lib/chat";
import { ensureDisplay, type Program, stopDisplay } from "../lib/program";
import { leaks, pageLog, recordPageConsole } from "../lib/secretLogs";
import { StandIns } from "../lib/standins";

afterAll(() => stopDisplay());

const KEY = "sk-ant-e2e-5c1d9b7a3f";

describe("model keys and usage", () => {
  let standIns: StandIns;
  let program: Program;
  const dir = mkdtempSync(join(tmpdir(), "norb-e2e-keys-"));
  const standInLog = join(dir, "standins.log");
  const hostLog = join(dir, "host.log");

  beforeAll(async () => {
    await ensureDisplay();
    standIns = await StandIns.start({ logFile: standInLog });
    // The notices stand at the end of a conversation, so the project has one.
    await createProject(standIns, "Keys", [
      { role: "user", content: "Make a shop" },
      { role: "assistant", content: "On it." },
    ]);
    program = await launchSignedIn(standIns, {}, hostLog);
    await recordPageConsole(program);
    await openProject(program, "Keys");
  });
  afterAll(async () => {
    await program?.quit();
    await standIns?.stop();
  });

  const execute = <T>(script: string) => program.session.execute<T>(script);
  const waitFor = <T>(script: string, timeoutMs = 15_000) =>
    program.session.waitFor<T>(script, timeoutMs);
  const anthropic = "document.querySelector('.keys-card[data-provider=anthropic]')";
  const clickButton = (within: string, label: string) =>
    execute(
      `[...${within}.querySelectorAll('button')].find((b) => b.textContent.trim() === ${JSON.stringify(label)}).click()`,
    );
  const openFromAccountMenu = async (item: string) => {
    await program.session.click(".account-button");
    await clickButton("document.querySelector('.account-menu')", item);
  };
  const closeSettings = async () => {
    await program.session.click(".settings-content > .settings-close");
    await waitFor("return !document.querySelector('.settings-dialog')");
  };

  it("saves a key, checks it and removes it, the pill going back to NORB credits", async () => {
    await openFromAccountMenu("Settings");
    await waitFor("return !!document.querySelector('.settings-dialog')");
    await clickButton("document.querySelector('.settings-nav')", "API Keys");
    await waitFor(`return !!${anthropic}`);
    expect(await execute(`return ${anthropic}.querySelector('.keys-pill').innerText`)).toBe(
      "NORB credits",
    );
    await program.session.type(
      ".keys-card[data-provider=anthropic] input[type=password]",
      `${KEY}\uE007`,
    );
    await waitFor(`return ${anthropic}.querySelector('.keys-pill').innerText.includes('Your key')`);
    await clickButton(anthropic, "Check");
    await waitFor(`return ${anthropic}.innerText.includes('This key is working.')`);
    await clickButton(anthropic, "Remove");
    await waitFor(`return ${anthropic}.querySelector('.keys-pill').innerText === 'NORB credits'`);
    await closeSettings();
  });

  it("shows a rejected key in the chat, and Fix key opens API Keys", async () => {
    await standIns.engineControl("send", {
      message: { type: "byok_key_rejected", data: { provider: "google", label: "Google" } },
    });
    await waitFor(
      "return [...document.querySelectorAll('.chat-notice')].some((n) => n.innerText.includes('Google rejected your API key, so that request could not run.'))",
    );
    await execute(
      "[...document.querySelectorAll('.chat-notice button')].find((b) => b.textContent.trim() === 'Fix key').click()",
    );
    await waitFor(
      "return document.querySelector('.settings-content')?.dataset.category === 'apikeys' && !!document.querySelector('.keys-section')",
    );
    await closeSettings();
  });

  it("puts a pushed usage event at the top of the recent usage", async () => {
    await openFromAccountMenu("Usage & Billing");
    // The account's own list (seeded with events) is in first.
    await waitFor("return document.querySelectorAll('.usage-event').length > 0");
    await standIns.engineControl("send", {
      message: {
        type: "usage_update",
        data: {
          latest_event: {
            id: "evt-e2e-latest",
            occurred_at: new Date().toISOString(),
            agent: "dev_agent",
            model: "claude-sonnet-4-6",
            input_tokens: 12345,
            output_tokens: 800,
            marked_up_cost_cents: 250,
          },
        },
      },
    });
    await waitFor(
      "return document.querySelector('.usage-event')?.dataset.eventId === 'evt-e2e-latest'",
    );
    const text = await execute<string>("return document.querySelector('.usage-event').innerText");
    expect(text.replace(/\s+/g, " ")).toMatch(/dev agent Sonnet 4\.6 12k → 800 \$2\.50/);
    await closeSettings();
  });

  it("writes no key to any log", async () => {
    const found = leaks(
      [KEY],
      {
        page: await pageLog(program),
        host: readFileSync(hostLog, "utf8"),
        standIns: readFileSync(standInLog, "utf8"),
      },
      [program.dataHome, standIns.engineDataDir],
    );
    expect(found).toEqual([]);
  });
});
