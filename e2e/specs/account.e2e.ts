import { writeFileSync } from "node:fs";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { launchSignedIn } from "../lib/chat";
import { stopDisplay, type Program } from "../lib/program";
import { platformUrl, StandIns } from "../lib/standins";

afterAll(() => stopDisplay());

describe("account settings", () => {
  let standIns: StandIns;
  let program: Program;

  const js = <T>(script: string) => program.session.execute<T>(script);
  const waitFor = (script: string, ms = 15_000) => program.session.waitFor(script, ms);
  const usernameHint =
    "document.querySelector('input[name=username]')?.parentElement.querySelector('.account-hint')?.innerText";
  const deviceRows =
    "document.querySelectorAll('.account-devices tbody tr:not(.account-devices__note)').length";
  const openCategory = async (id: string) => {
    await js(`document.querySelector('.settings-nav__item[data-category=${id}]').click()`);
  };
  const clickButton = (scope: string, text: string) =>
    js(
      `[...document.querySelectorAll('${scope} button')].find((b) => b.innerText.trim() === ${JSON.stringify(text)}).click()`,
    );

  const openSettings = async () => {
    await js("document.querySelector('.account-button').click()");
    await waitFor("return !!document.querySelector('.account-menu')");
    await js(
      "[...document.querySelectorAll('.account-menu [role=menuitem]')].find((b) => b.innerText.includes('Settings')).click()",
    );
    await waitFor("return !!document.querySelector('[data-testid=settings-dialog]')");
  };

  beforeAll(async () => {
    standIns = await StandIns.start();
    program = await launchSignedIn(standIns);
    await openSettings();
  }, 60_000);

  afterAll(async () => {
    await program?.quit();
    await standIns?.stop();
  });

  it("checks a new username as it is typed and saves it on leaving the field", async () => {
    await openCategory("general");
    await waitFor("return document.querySelector('input[name=username]')?.value === 'demo'");
    await js(`
      window.__sawChecking = false;
      new MutationObserver(() => {
        if (${usernameHint} === 'Checking...') window.__sawChecking = true;
      }).observe(document.body, { childList: true, subtree: true, characterData: true });`);
    await program.session.type("input[name=username]", "_new");
    await waitFor(`return ${usernameHint} === 'Available'`);
    expect(await js<boolean>("return window.__sawChecking")).toBe(true);
    await program.session.type("input[name=username]", "\uE004");
    const usernames = async () =>
      (
        await standIns.platformControl<{ users: Array<{ email: string; username: string }> }>(
          "status",
        )
      ).users.find((u) => u.email === "demo@norb.test")?.username;
    await waitFor(
      "return document.querySelector('.account-button')?.innerText.includes('demo_new')",
    );
    expect(await usernames()).toBe("demo_new");
  });

  it("logs out the other devices, leaving this one", async () => {
    const response = await fetch(`${platformUrl}/auth/exchange`, {
      method: "POST",
      headers: { "content-type": "application/json" },
      body: JSON.stringify({ code: await standIns.signInCode() }),
    });
    const other = ((await response.json()) as { access_token: string }).access_token;
    const me = (token: string) =>
      fetch(`${platformUrl}/auth/me`, { headers: { authorization: `Bearer ${token}` } });
    expect((await me(other)).status).toBe(200);

    await openCategory("account");
    await waitFor(`return ${deviceRows} === 2`);
    writeFileSync("/tmp/norb-account.png", program.picture());
    await clickButton(".account-devices__bulk", "Log out all other devices");
    await waitFor(
      "return !!document.querySelector('[role=dialog][aria-label=\"Log out other devices\"]')",
    );
    await clickButton('[role=dialog][aria-label="Log out other devices"]', "Log out others");
    await waitFor(`return ${deviceRows} === 1`);
    expect(
      await js<string>("return document.querySelector('.account-devices tbody').innerText"),
    ).toContain("This device");
    expect((await me(other)).status).toBe(401);
  });

  it("puts a consent switch back when the platform refuses the change", async () => {
    await standIns.platformControl("fail", { path: "/account/capture-consent", method: "PUT" });
    await openCategory("data");
    const captureSwitch =
      "document.querySelector('[role=switch][aria-label=\"Capture my prompts & responses\"]')";
    await waitFor(`return ${captureSwitch}?.getAttribute('aria-checked') === 'false'`);
    await js(`${captureSwitch}.click()`);
    await waitFor(
      "return document.querySelector('.settings-dialog [role=alert]')?.innerText === 'Injected failure'",
    );
    expect(await js<string>(`return ${captureSwitch}.getAttribute('aria-checked')`)).toBe("false");
    writeFileSync("/tmp/norb-consent.png", program.picture());
  });

  it("says why a profile field was not saved, and keeps the edit when the settings open again", async () => {
    await openCategory("general");
    const field = "input[name=full_name]";
    const alert = "document.querySelector('.account-profile [role=alert]')?.innerText";
    await waitFor(`return !!document.querySelector(${JSON.stringify(field)})`);
    await standIns.platformControl("fail", { path: "/account/profile", method: "PUT" });
    await program.session.type(field, `${"\uE003".repeat(20)}Dee Mo\uE004`);
    await waitFor(`return ${alert} === 'Injected failure'`);
    await program.session.keys("\uE00C");
    await waitFor("return !document.querySelector('[data-testid=settings-dialog]')");
    await openSettings();
    await openCategory("general");
    await waitFor(`return document.querySelector(${JSON.stringify(field)})?.value === 'Dee Mo'`);
    // Leaving it again saves it, and the failure text goes.
    await program.session.click(field);
    await program.session.type(field, "\uE004");
    await waitFor(`return !${alert}`);
    await waitFor(`return document.querySelector(${JSON.stringify(field)})?.value === 'Dee Mo'`);
  });
});
