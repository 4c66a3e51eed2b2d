import { writeFileSync } from "node:fs";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { createProject, launchSignedIn, openProject } from "../lib/chat";
import { stopDisplay, type Program } from "../lib/program";
import { StandIns } from "../lib/standins";

afterAll(() => stopDisplay());

interface SimChat {
  id: string;
  label: string;
  user_email: string;
  messages: Array<{ sender: string; text?: string }>;
}

describe("support chats", () => {
  let standIns: StandIns;
  let program: Program;

  const js = <T>(script: string) => program.session.execute<T>(script);
  const waitFor = (script: string, ms = 15_000) => program.session.waitFor(script, ms);
  const chats = async () =>
    (await standIns.platformControl<{ chats: SimChat[] }>("support/chats")).chats.filter(
      (chat) => chat.user_email === "demo@norb.test",
    );
  const sidebarRow = (label: string) =>
    `[...document.querySelectorAll('.support-row')].find((row) => row.innerText.includes(${JSON.stringify(label)}))`;

  beforeAll(async () => {
    standIns = await StandIns.start();
    await createProject(standIns, "Support Desk");
    program = await launchSignedIn(standIns);
    await openProject(program, "Support Desk");
  }, 60_000);

  afterAll(async () => {
    await program?.quit();
    await standIns?.stop();
  });

  it("starts a chat from the widget; the team's reply streams in after its typing", async () => {
    await standIns.platformControl("support/reply-delay", { ms: 3000 });
    await program.session.click("button.support-trigger");
    await waitFor("return !!document.querySelector('.support-menu')");
    await js(
      "[...document.querySelectorAll('.support-menu__item')].find((b) => b.innerText.includes('Contact Support')).click()",
    );
    await waitFor(
      "return document.activeElement?.getAttribute('aria-label') === 'Message support'",
    );
    await js(`
      window.__sawTyping = false;
      new MutationObserver(() => {
        if (document.querySelector('.support-panel .support-typing')) window.__sawTyping = true;
      }).observe(document.body, { childList: true, subtree: true });`);
    const text = "My preview stays blank after the last deploy";
    expect(text).toHaveLength(44);
    await program.session.type("input[aria-label='Message support']", `${text}!\uE007`);
    await waitFor(
      "return [...document.querySelectorAll('.support-panel .support-msg--own')].some((m) => m.innerText.includes('last deploy!'))",
    );
    expect(
      await js<string>(
        "return document.querySelector('input[aria-label=\"Message support\"]').value",
      ),
    ).toBe("");
    const created = (await chats()).find((chat) => chat.messages[0]?.text === `${text}!`);
    expect(created?.label).toBe(`${`${text}!`.slice(0, 40)}…`);
    await waitFor(
      "return [...document.querySelectorAll('.support-panel .support-msg--team')].some((m) => m.innerText.includes('Thanks for your message'))",
    );
    // Typing reaches the window only over the event stream, which the stand-in opens for the
    // token in its query parameter alone.
    expect(await js<boolean>("return window.__sawTyping")).toBe(true);
    await waitFor(`return !!${sidebarRow(created?.label ?? "")}`);
    await standIns.platformControl("support/reply-delay", { ms: 0 });
  });

  it("keeps the text in the input when the send fails, and says why", async () => {
    const [chat] = (await chats()).filter((c) => c.messages[0]?.text?.startsWith("My preview"));
    await standIns.platformControl("fail", {
      path: `/support/chats/${chat?.id}/messages`,
      method: "POST",
    });
    await program.session.type("input[aria-label='Message support']", "Any news?\uE007");
    await waitFor("return !!document.querySelector('.support-panel .support-error')");
    expect(
      await js<string>(
        "return document.querySelector('input[aria-label=\"Message support\"]').value",
      ),
    ).toBe("Any news?");
    expect(
      await js<string>("return document.querySelector('.support-panel .support-error').innerText"),
    ).toBe("Injected failure");
    writeFileSync("/tmp/norb-support-widget.png", program.picture());
    await js("document.querySelector('.support-panel button[aria-label=Close]').click()");
    await waitFor("return !document.querySelector('.support-panel')");
  });

  it("brings a hidden chat back when the team writes, and gates its end", async () => {
    const [chat] = (await chats()).filter((c) => c.messages[0]?.text?.startsWith("My preview"));
    const label = chat?.label ?? "";
    // Hide it through its row's menu.
    await js(`${sidebarRow(label)}.querySelector('button[aria-label=More]').click()`);
    await waitFor(
      "return [...document.querySelectorAll('[role=menuitem]')].some((i) => i.innerText.includes('Hide Chat'))",
    );
    await js(
      "[...document.querySelectorAll('[role=menuitem]')].find((i) => i.innerText.includes('Hide Chat')).click()",
    );
    await waitFor(`return !${sidebarRow(label)}`);
    await waitFor(
      "return document.querySelector('.support-hidden__toggle')?.innerText.includes('1 hidden')",
    );

    await standIns.platformControl(`support/chats/${chat?.id}/messages`, {
      text: "Found the cause",
    });
    await waitFor(`return !!${sidebarRow(label)}`);

    await js(`${sidebarRow(label)}.click()`);
    await waitFor("return !!document.querySelector('.support-popout.is-visible')");
    await waitFor(
      "return document.querySelector('.support-popout')?.innerText.includes('Found the cause')",
    );
    await standIns.platformControl(`support/chats/${chat?.id}/status`, { status: "pending_close" });
    await waitFor(
      "return document.querySelector('.support-popout .support-gate')?.innerText.includes('Support wants to end this chat')",
    );
    writeFileSync("/tmp/norb-support-popout.png", program.picture());
    await js(
      "[...document.querySelectorAll('.support-popout .support-gate button')].find((b) => b.innerText === 'Accept').click()",
    );
    await waitFor(
      "return document.querySelector('.support-popout .support-gate--ended')?.innerText.includes('This chat has ended')",
    );
    await waitFor(`return ${sidebarRow(label)}?.innerText.includes('Ended')`);
  });

  it("keeps what was typed in the widget while a chat shows in the main area", async () => {
    // Back to the project's chat, where the widget lives.
    if (!(await js<boolean>("return !!document.querySelector('button.support-trigger')")))
      await program.session.click(".title-bar button[aria-label=Back]");
    await waitFor("return !!document.querySelector('button.support-trigger')");
    // The popped-out chat fades out over the widget before it goes.
    await waitFor("return !document.querySelector('[aria-label=\"Support chat\"]')");
    // The widget keeps its own place: it opens on the menu or on the chat it showed last.
    if (!(await js<boolean>("return !!document.querySelector('.support-widget .support-panel')")))
      await program.session.click("button.support-trigger");
    await waitFor(
      "return !!document.querySelector('.support-menu, input[aria-label=\"Message support\"]')",
    ).catch(async (error: unknown) => {
      throw new Error(
        `widget: ${await js<string>("return document.querySelector('.support-widget')?.innerText")}`,
        { cause: error },
      );
    });
    await js(
      "[...document.querySelectorAll('.support-menu__item')].find((b) => b.innerText.includes('Contact Support'))?.click()",
    );
    await program.session.type("input[aria-label='Message support']", "half a question");
    // A chat opened from the sidebar takes the main area; the widget goes while it shows.
    await js("document.querySelector('.support-row').click()");
    await waitFor("return !document.querySelector('button.support-trigger')");
    await program.session.click(".title-bar button[aria-label=Back]");
    await waitFor("return !!document.querySelector('button.support-trigger')");
    // The popped-out chat fades out over the widget before it goes.
    await waitFor("return !document.querySelector('[aria-label=\"Support chat\"]')");
    if (!(await js<boolean>("return !!document.querySelector('.support-widget .support-panel')")))
      await program.session.click("button.support-trigger");
    await waitFor(
      "return document.querySelector('input[aria-label=\"Message support\"]')?.value === 'half a question'",
    );
  });
});
