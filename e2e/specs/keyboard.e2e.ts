// The program driven from the keyboard alone, as a user without a pointer would: sign in through
// the website's deep link, create a project, send a message, stop the reply, answer a question
// card and open the versions window. Only real key presses reach the window; before each press
// the test reads where focus is and that it shows a ring.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { ensureDisplay, openDeepLink, Program, stopDisplay } from "../lib/program";
import { platformUrl, StandIns } from "../lib/standins";
import { demoAccount, websiteSignInLink } from "../lib/tour";
import { eventually } from "../lib/wait";
import { Keys } from "../lib/webdriver";

afterAll(() => stopDisplay());

interface Focus {
  /** What a reader would call it: its label, else its first line of text. */
  name: string;
  tag: string;
  /** A focus ring is drawn: an outline or a ring of shadow while it matches :focus-visible. */
  ring: boolean;
  /** The label of the dialog holding focus, if any. */
  dialog: string | null;
  /** The first line of the sidebar row holding it, if any. */
  row: string;
}

const readFocus = `
  const el = document.activeElement;
  if (!el || el === document.body)
    return { name: "", tag: "body", ring: false, dialog: null, row: "" };
  const style = getComputedStyle(el);
  const outline = style.outlineStyle !== "none" && parseFloat(style.outlineWidth) > 0;
  const shadow = style.boxShadow !== "none";
  const labelled = el.getAttribute("aria-labelledby");
  const name = (
    el.getAttribute("aria-label") ||
    (labelled && document.getElementById(labelled)?.textContent) ||
    el.getAttribute("title") ||
    el.getAttribute("placeholder") ||
    el.innerText ||
    el.value ||
    ""
  ).trim().split("\\n")[0].trim();
  const dialog = el.closest("[role=dialog]");
  return {
    name,
    tag: el.tagName.toLowerCase(),
    ring: el.matches(":focus-visible") && (outline || shadow),
    dialog: dialog ? dialog.getAttribute("aria-label") : null,
    row: (el.closest(".sidebar-item")?.innerText ?? "").split("\\n")[0].trim(),
  };`;

const SIGN_IN = "Sign Up / Sign In";

describe("keyboard only", () => {
  let standIns: StandIns;
  let program: Program;
  let projectsDir = "";
  /** Stops Tab passed on the way, with no ring drawn. */
  const unringed = new Set<string>();

  beforeAll(async () => {
    await ensureDisplay();
    standIns = await StandIns.start({ engineEnv: { SIM_PACE_MS: "5" } });
    program = await Program.launch();
    projectsDir = `${program.dataHome}/projects`;
    await program.session.waitFor(
      "return !!document.querySelector('[data-testid=left-sidebar]') && !document.querySelector('[data-testid=loading-screen]')",
    );
  });
  afterAll(async () => {
    await program?.quit();
    await standIns?.stop();
  });

  const session = () => program.session;
  const focus = () => session().execute<Focus>(readFocus);

  /**
   * Presses Tab (Shift+Tab when `backwards`) until focus is on a control named `name`, noting
   * every stop without a ring; fails naming the stops it passed.
   */
  async function tabTo(
    name: string | RegExp | ((f: Focus) => boolean),
    backwards = false,
    most = 60,
  ): Promise<Focus> {
    const matches = (f: Focus) =>
      typeof name === "function"
        ? name(f)
        : typeof name === "string"
          ? f.name === name
          : name.test(f.name);
    const passed: string[] = [];
    for (let i = 0; i < most; i += 1) {
      await session().keys(backwards ? [Keys.shift, Keys.tab] : [Keys.tab]);
      const now = await focus();
      if (now.tag !== "body" && !now.ring) unringed.add(`${now.tag} "${now.name}"`);
      if (matches(now)) return now;
      passed.push(now.name || now.tag);
    }
    throw new Error(`Tab never reached "${String(name)}"; it went: ${passed.join(" | ")}`);
  }

  /** Waits until focus is on a control named `name` (moved there by the program). */
  const focusComesTo = (name: string | RegExp) =>
    eventually(
      async (): Promise<Focus | null> => {
        const now = await focus();
        return (typeof name === "string" ? now.name === name : name.test(now.name)) ? now : null;
      },
      `focus on "${String(name)}"`,
    );

  it("signs in through the website's deep link", async () => {
    const button = await tabTo(SIGN_IN);
    expect(button.ring).toBe(true);
    await session().keys([Keys.enter]);
    // The website, in the browser the button opened, answers the password with the deep link.
    await openDeepLink(program.dataHome, await websiteSignInLink(platformUrl));
    await session().waitFor(
      `return document.querySelector('.account-button')?.innerText.includes(${JSON.stringify(demoAccount.name)})`,
      20_000,
    );
  });

  it("creates a project in the new-project dialog, focus kept inside it", async () => {
    await session().waitFor("return !document.querySelector('[data-testid=loading-screen]')");
    await tabTo("New Project");
    await session().keys([Keys.enter]);
    // Focus moves into the dialog, onto its first field, and back where it was on Cancel.
    expect((await focusComesTo("My Web App")).dialog).toBe("Create New Project");
    await tabTo("Cancel");
    await session().keys([Keys.enter]);
    await session().waitFor("return !document.querySelector('[role=dialog]')");
    expect((await focus()).name).toBe("New Project");
    await session().keys([Keys.enter]);
    const name = await focusComesTo("My Web App");
    expect(name.dialog).toBe("Create New Project");
    await session().keys("Keyboard app");
    await tabTo(/Projects$/);
    await session().keys([Keys.control, "a"], projectsDir);
    // Tab goes round inside the dialog and never leaves it.
    const stops: Focus[] = [];
    for (let i = 0; i < 12; i += 1) {
      await session().keys([Keys.tab]);
      stops.push(await focus());
    }
    expect(stops.filter((stop) => stop.dialog !== "Create New Project")).toEqual([]);
    expect(new Set(stops.map((stop) => stop.name)).size).toBeLessThan(stops.length);
    await tabTo("Create Project");
    await session().keys([Keys.enter]);
    await session().waitFor(
      `const active = document.querySelector('.sidebar-project.is-active');
       return !document.querySelector('[role=dialog]') && !!active
         && active.innerText.split('\\n')[0] === 'Keyboard app'
         && !document.querySelector('.message-list-content > .skeletons');`,
      20_000,
    );
  });

  it("works a project's menu with the arrow keys and leaves it with Escape", async () => {
    await tabTo(
      (f) => f.name === "More actions for Keyboard app" && f.row === "Keyboard app",
      true,
    );
    await session().keys([Keys.enter]);
    const first = await focusComesTo(/./);
    expect(
      await session().execute<string>(
        "return document.activeElement.closest('[role=menu]') ? document.activeElement.getAttribute('role') : ''",
      ),
    ).toBe("menuitem");
    await session().keys([Keys.arrowDown]);
    const second = await focus();
    expect(second.name).not.toBe(first.name);
    expect(second.ring).toBe(true);
    await session().keys([Keys.arrowUp]);
    expect((await focus()).name).toBe(first.name);
    await session().keys([Keys.escape]);
    await session().waitFor("return !document.querySelector('[role=menu]')");
    expect((await focus()).name).toBe("More actions for Keyboard app");
  });

  it("sends a message and stops the reply while it streams", async () => {
    await standIns.engineControl("scenario", {
      scenario: {
        name: "keyboard-stop",
        steps: [
          { do: "agent_start" },
          { do: "say", text: "Let me think about a long answer." },
          { do: "pause", ms: 120_000 },
          { do: "say", text: "This part never comes." },
          { do: "agent_done" },
        ],
      },
    });
    const composer = await tabTo("Message");
    expect(composer.tag).toBe("textarea");
    await session().keys("plan it", [Keys.enter]);
    await session().waitFor(
      "return document.body.innerText.includes('Let me think about a long answer.')",
      20_000,
    );
    await tabTo("Stop the reply");
    await session().keys([Keys.enter]);
    await session().waitFor(
      "return !document.querySelector('button[aria-label=\"Stop the reply\"]')",
      20_000,
    );
    const { busy_projects: busy } = await standIns.engineControl<{ busy_projects: string[] }>(
      "status",
    );
    expect(busy).toEqual([]);
    expect(
      await session().execute<boolean>(
        "return document.body.innerText.includes('This part never comes.')",
      ),
    ).toBe(false);
  });

  it("answers a question card", async () => {
    await standIns.engineControl("scenario", {
      scenario: {
        name: "keyboard-questions",
        steps: [
          { do: "agent_start" },
          {
            do: "questions",
            questions: [
              { id: "colour", type: "single", question: "Which colour?", options: ["Red", "Blue"] },
            ],
          },
          { do: "agent_done" },
        ],
      },
    });
    await tabTo("Message", true);
    await session().keys("ask me", [Keys.enter]);
    await session().waitFor("return !!document.querySelector('.question-card')", 20_000);
    await session().waitFor("return !document.querySelector('.chat-send--stop')", 20_000);
    await tabTo("Blue", true);
    await session().keys([Keys.space]);
    expect(
      await session().execute<string[]>(
        "return [...document.querySelectorAll('.question-card [aria-pressed=true]')].map((b) => b.textContent)",
      ),
    ).toEqual(["Blue"]);
    await tabTo("Submit answers");
    await session().keys([Keys.enter]);
    await session().waitFor(
      "return document.body.innerText.includes('1 question answered')",
      20_000,
    );
  });

  it("opens the versions window", async () => {
    const mainHandle = await session().windowHandle();
    await tabTo("Open Versions");
    await session().keys([Keys.enter]);
    await session().switchToWindowAt("#versions", mainHandle);
    await session().waitFor("return !!document.querySelector('[data-testid=versions-window]')");
    await session().switchToWindow(mainHandle);
  });

  it("drew a focus ring at every stop Tab made", () => {
    expect([...unringed]).toEqual([]);
  });
});
