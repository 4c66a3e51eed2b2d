// The project's settings and the account's model keys, in the real program against the stand-in
// Engine's own scenarios: agents write config and secrets and the Engine turns the sidebar to
// the Secrets tab; a value saved from elsewhere reaches the open tab; and a refused model key is
// told in the chat with a way to fix it.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { createProject, launchSignedIn, openProject, sendMessage } from "../lib/chat";
import { ensureDisplay, type Program, stopDisplay } from "../lib/program";
import { engineUrl, StandIns } from "../lib/standins";

afterAll(() => stopDisplay());

const text = (selector: string) =>
  `(document.querySelector(${JSON.stringify(selector)})?.innerText ?? "")`;
const list = text(".message-list-content");

describe("account flows", () => {
  let standIns: StandIns;
  let program: Program;
  let projectId = "";

  beforeAll(async () => {
    await ensureDisplay();
    standIns = await StandIns.start({ engineEnv: { SIM_PACE_MS: "20" } });
    projectId = await createProject(standIns, "Settings");
    await createProject(standIns, "Keys");
    program = await launchSignedIn(standIns);
  });
  afterAll(async () => {
    await program?.quit();
    await standIns?.stop();
  });

  const waitFor = <T>(script: string, timeoutMs = 20_000) =>
    program.session.waitFor<T>(script, timeoutMs);
  const read = (script: string) => program.session.execute<string>(`return ${script}`);
  const tab = text(".right-sidebar__content");

  it("shows the agents' writes, turns to the Secrets tab, and follows a value saved elsewhere", async () => {
    await openProject(program, "Settings");
    await standIns.engineControl("scenario", { name: "settings" });
    await sendMessage(program, "Set up what the app needs");

    // The Engine opens the Secrets tab with what the main agent wrote.
    await waitFor("return !!document.querySelector('.right-sidebar__content[data-tab=secrets]')");
    await waitFor(`return ${tab}.includes("Mail API key")`);
    expect(await read(tab)).toContain("Bookings API URL");
    await waitFor(`return ${list}.includes("Fill in Mail API key in the Secrets tab")`);

    // The config the developer wrote, in the Config tab.
    await program.session.execute(
      "[...document.querySelectorAll('.sidebar-tab')].find((b) => b.innerText.startsWith('Config')).click()",
    );
    const titleInput = ".config-row[data-key=APP_TITLE] input";
    await waitFor(
      `return document.querySelector(${JSON.stringify(titleInput)})?.value === "Bookings"`,
    );
    // Saved from somewhere else (another window, another tool): the open tab follows.
    const res = await fetch(`${engineUrl}/api/projects/${projectId}/config/APP_TITLE`, {
      method: "PUT",
      headers: { "content-type": "application/json" },
      body: JSON.stringify({ value: "Bookings Pro" }),
    });
    expect(res.status).toBe(200);
    await waitFor(
      `return document.querySelector(${JSON.stringify(titleInput)})?.value === "Bookings Pro"`,
    );
  });

  it("tells of a refused model key in the chat, and Fix key opens the API keys settings", async () => {
    await openProject(program, "Keys");
    await standIns.engineControl("scenario", { name: "keys" });
    await sendMessage(program, "Hello");

    await waitFor(`return ${list}.includes("this answer comes from NORB's own model")`);
    const notice =
      "[...document.querySelectorAll('.chat-notice.warn')].find((n) => n.innerText.includes('rejected your API key'))";
    await waitFor(`return !!${notice}`);
    expect(await read(`${notice}.innerText`)).toContain(
      "Anthropic rejected your API key, so that request could not run.",
    );
    await program.session.execute(`${notice}.querySelector("button").click()`);
    await waitFor("return !!document.querySelector('[data-testid=settings-dialog]')");
    await waitFor(`return ${text(".settings-nav__item.is-current")} === "API Keys"`);
  });
});
