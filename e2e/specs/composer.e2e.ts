import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { projectsRoot } from "../lib/endpoints";
import { Program, stopDisplay } from "../lib/program";
import { engineUrl, StandIns } from "../lib/standins";
import { alive } from "../lib/wait";

afterAll(() => stopDisplay());

// W3C WebDriver key codes.
const ENTER = "\uE007";
const CONTROL = "\uE009";
const RELEASE = "\uE000";

const MESSAGE = "textarea[aria-label=Message]";

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

interface Received {
  type: string;
  data?: Record<string, unknown>;
}

interface Composer {
  value: string;
  readOnly: boolean;
  placeholder: string;
}

const turn = (...steps: unknown[]) => ({
  scenario: {
    name: "composer-e2e",
    steps: [{ do: "agent_start" }, ...steps, { do: "agent_done" }],
  },
});

describe("composer against the stand-in Engine", () => {
  let standIns: StandIns;
  let dataHome: string;
  let projectId: string;
  let program: Program;

  const session = () => program.session;

  /** The Engine's connection from the running program's window. */
  let connection = 0;

  const connections = async () =>
    (
      await standIns.engineControl<{
        connections: { id: number; closed: boolean; messages: Received[] }[];
      }>("received")
    ).connections;

  /** What the program's window sent the Engine, in order. */
  async function received(): Promise<Received[]> {
    return (await connections()).find((c) => c.id === connection)?.messages ?? [];
  }

  /** The messages sent after the first `from`, once there are `count` of them. */
  async function receivedSince(from: number, count: number): Promise<Received[]> {
    for (let i = 0; i < 100; i += 1) {
      const list = (await received()).slice(from);
      if (list.length >= count) return list;
      await sleep(100);
    }
    return (await received()).slice(from);
  }

  const composer = () =>
    session().execute<Composer>(
      `const field = document.querySelector(${JSON.stringify(MESSAGE)});
       return { value: field.value, readOnly: field.readOnly, placeholder: field.placeholder };`,
    );

  async function type(text: string): Promise<void> {
    await session().type(MESSAGE, text);
  }

  /** Clicks the button whose text is `label` (inside `scope` when given). */
  async function press(label: string, scope = "body"): Promise<void> {
    await session().waitFor(
      `const button = [...document.querySelectorAll(${JSON.stringify(`${scope} button`)})]
         .find((b) => b.textContent.trim() === ${JSON.stringify(label)} && !b.disabled);
       if (button) button.click();
       return !!button;`,
    );
  }

  const waitForText = (text: string) =>
    session().waitFor(`return document.body.innerText.includes(${JSON.stringify(text)})`);

  /** Starts the program on the shared data home, signed in, showing the project's chat. */
  async function launch(): Promise<void> {
    program = await Program.launch({ dataHome });
    await program.untilShown("document.querySelector('[data-testid=main-app]')");
    // Until the platform confirms the account, sending opens the sign-in dialog instead.
    await session().waitFor(
      "return document.querySelector('.account-button')?.innerText.includes('demo')",
      30_000,
    );
    await session().waitFor(
      `const item = [...document.querySelectorAll(".sidebar-project")]
         .find((el) => el.textContent.includes("Composer"));
       if (item && !item.classList.contains("is-active")) item.click();
       return !!document.querySelector(${JSON.stringify(MESSAGE)});`,
    );
    // A new window connects and switches to the project; the Engine answers with its snapshot.
    const previous = connection;
    for (let i = 0; connection === previous; i += 1) {
      if (i === 100) throw new Error("the window never switched the Engine to the project");
      const fresh = (await connections()).find(
        (c) =>
          c.id > previous &&
          !c.closed &&
          c.messages.some((m) => m.type === "project_switch" && m.data?.project_id === projectId),
      );
      if (fresh) connection = fresh.id;
      else await sleep(100);
    }
    // Until the link is up, a send keeps the text and says "NORB isn't connected yet": the user
    // types once the status says the link is there and no turn runs.
    await session().waitFor(
      `const status = document.querySelector("[data-testid=status-announcer]")?.textContent.trim();
       return status?.startsWith("Connected.") && !status.includes("Agent running");`,
      30_000,
    );
  }

  /** Ends the program and starts it again on the same data. */
  async function restart(end: "close" | "kill" | "terminate"): Promise<void> {
    const pid = program.pid();
    if (end === "close") {
      // The window goes with the click, so the driver's answer may never come.
      await session()
        .click(".title-bar button[aria-label=Close]")
        .catch(() => undefined);
    } else {
      process.kill(pid, end === "kill" ? "SIGKILL" : "SIGTERM");
    }
    for (let i = 0; i < 100 && alive(pid); i += 1) await sleep(100);
    expect(alive(pid)).toBe(false);
    await program.quit({ keepData: true });
    await launch();
  }

  beforeAll(async () => {
    standIns = await StandIns.start();
    await standIns.engineControl("pace", { ms: 0 });
    dataHome = mkdtempSync(join(tmpdir(), "norb-e2e-composer-"));
    await standIns.signIn(dataHome);
    const response = await fetch(`${engineUrl}/api/projects`, {
      method: "POST",
      headers: { "content-type": "application/json" },
      body: JSON.stringify({ name: "Composer", path: projectsRoot }),
    });
    projectId = ((await response.json()) as { id: string }).id;
    await launch();
  });

  afterAll(async () => {
    await program?.quit({ keepData: true });
    await standIns?.stop();
    rmSync(dataHome, { recursive: true, force: true });
  });

  it("keeps typed text, an attachment, a stash slot and question answers across a restart", async () => {
    await standIns.engineControl(
      "scenario",
      turn({
        do: "questions",
        questions: [
          { id: "colour", type: "single", question: "Which colour?", options: ["Red", "Blue"] },
          { id: "name", type: "text", question: "What is it called?" },
        ],
      }),
    );
    await type(`ask me${ENTER}`);
    await waitForText("awaiting your input");
    await session().waitFor(`return !document.querySelector(".chat-send--stop")`);

    await press("Blue", ".question-card");
    await session().type(".question-card input.question__input", "Widget");
    await session().type('textarea[aria-label="Note for: Which colour?"]', "a bright one");

    await type("parked idea");
    await type(`${CONTROL}s${RELEASE}`);
    await session().type('button[aria-label="Stash slot 3: empty"]', ENTER);
    expect((await composer()).value).toBe("");

    // A file dropped on the composer is uploaded to the Engine and attached.
    await session().execute(`
      const data = new DataTransfer();
      data.items.add(new File(["not really a png"], "sketch.png", { type: "image/png" }));
      document.querySelector("[data-testid=chat-input]").dispatchEvent(
        new DragEvent("drop", { bubbles: true, cancelable: true, dataTransfer: data }));`);
    await session().waitFor(`return !!document.querySelector('[aria-label="Remove sketch.png"]')`);
    await type("unsent words");

    await restart("close");

    expect((await composer()).value).toBe("unsent words");
    await session().waitFor(`return !!document.querySelector('[aria-label="Remove sketch.png"]')`);
    await type(`${CONTROL}s${RELEASE}`);
    await session().waitFor(
      `return !!document.querySelector('button[aria-label="Stash slot 3: parked idea"]')`,
    );
    await type(`${CONTROL}s${RELEASE}`);
    await waitForText("awaiting your input");
    expect(
      await session().execute(`
        const card = document.querySelector(".question-card");
        return {
          pressed: [...card.querySelectorAll("[aria-pressed=true]")].map((b) => b.textContent),
          text: card.querySelector("input.question__input").value,
          note: card.querySelector('textarea[aria-label="Note for: Which colour?"]').value,
        };`),
    ).toEqual({ pressed: ["Blue"], text: "Widget", note: "a bright one" });

    // The restored answers are what the Engine gets.
    const before = (await received()).length;
    await press("Submit answers", ".question-card");
    await waitForText("2 questions answered");
    expect(await receivedSince(before, 1)).toEqual([
      {
        type: "submit_questions",
        data: {
          batch_id: expect.stringMatching(/^batch-/),
          answers: {
            colour: { selected: ["Blue"], text: "", note: "a bright one" },
            name: { selected: [], text: "Widget", note: "" },
          },
        },
      },
    ]);
  });

  it("keeps what was typed when the program is killed 1 s after the last keystroke", async () => {
    await type(" and more");
    await sleep(1000);
    await restart("kill");
    expect((await composer()).value).toBe("unsent words and more");
  });

  it("keeps what was typed just before the program is told to stop", async () => {
    await type(", then some");
    await restart("terminate");
    expect((await composer()).value).toBe("unsent words and more, then some");
  });

  it("sends the restored draft with the file the Engine keeps", async () => {
    await standIns.engineControl("scenario", turn({ do: "say", text: "Got the sketch." }));
    // The restored attachment is sent only once it is back in the composer.
    await session().waitFor(`return !!document.querySelector('[aria-label="Remove sketch.png"]')`);
    const before = (await received()).length;
    await type(ENTER);
    await waitForText("Got the sketch.");
    const [message, ...more] = await receivedSince(before, 1);
    expect(more).toEqual([]);
    expect(message).toEqual({
      type: "user_message",
      data: {
        project_id: projectId,
        content: "unsent words and more, then some",
        message_id: expect.any(String),
        attachments: [
          {
            filename: "sketch.png",
            path: expect.any(String),
            media_type: "image/png",
            kind: "image",
          },
        ],
      },
    });
    const [attachment] = message?.data?.attachments as { path: string }[];
    expect(readFileSync(attachment?.path ?? "", "utf8")).toBe("not really a png");
    expect(await composer()).toMatchObject({ value: "" });
    expect(await session().execute(`return !!document.querySelector(".chat-attachment")`)).toBe(
      false,
    );
  });

  it("answers one question batch and skips another, and the turn goes on after each", async () => {
    const batch = turn(
      {
        do: "questions",
        wait: true,
        questions: [
          { id: "drink", type: "single", question: "Tea or coffee?", options: ["Tea", "Coffee"] },
        ],
      },
      { do: "say", text: "Noted: {{content}}." },
    );

    for (const skip of [false, true]) {
      await standIns.engineControl("scenario", batch);
      const before = (await received()).length;
      const content = skip ? "ask again" : "ask once";
      await type(`${content}${ENTER}`);
      await waitForText("Waiting for user to answer…");
      if (!skip) await press("Tea", ".question-card");
      await press(skip ? "Skip Questions" : "Submit answers");
      await waitForText(`Noted: ${content}.`);
      await session().waitFor(`return !document.querySelector(".chat-send--stop")`);
      expect(await receivedSince(before, 2)).toEqual([
        {
          type: "user_message",
          data: { project_id: projectId, content, message_id: expect.any(String) },
        },
        {
          type: "submit_questions",
          data: {
            batch_id: expect.stringMatching(/^batch-/),
            answers: skip ? {} : { drink: { selected: ["Tea"], text: "", note: "" } },
          },
        },
      ]);
    }
    expect(await session().execute("return document.body.innerText")).toContain(
      "Tea or coffee?: (skipped)",
    );
  });

  it("locks the composer while a gate is open and unlocks it once accepted or declined", async () => {
    const gate = turn(
      { do: "say", text: "Ready when you are." },
      {
        do: "gate",
        request_type: "start_development",
        accept: [{ do: "say", text: "Building it now." }],
        deny: [{ do: "say", text: "Staying put." }],
      },
    );

    for (const accept of [true, false]) {
      await standIns.engineControl("scenario", gate);
      const before = (await received()).length;
      const content = accept ? "build it" : "build it later";
      await type(`${content}${ENTER}`);
      await session().waitFor(`return !!document.querySelector(".gate-card")`);
      await session().waitFor(`return document.querySelector(${JSON.stringify(MESSAGE)}).readOnly`);
      // Locked: keys change nothing and Enter sends nothing.
      await type(`ignored${ENTER}`);
      expect(await composer()).toEqual({
        value: "",
        readOnly: true,
        placeholder: "Waiting for response...",
      });

      await press(accept ? "Start Building" : "Not Yet", ".gate-card");
      await waitForText(accept ? "Approved — Building your app" : "Declined");
      await waitForText(accept ? "Building it now." : "Staying put.");
      await session().waitFor(
        `return !document.querySelector(${JSON.stringify(MESSAGE)}).readOnly &&
           !document.querySelector(".chat-send--stop")`,
      );
      expect(await composer()).toEqual({
        value: "",
        readOnly: false,
        placeholder: "Type a message...",
      });
      expect(
        await session().execute(
          `return document.activeElement === document.querySelector(${JSON.stringify(MESSAGE)})`,
        ),
      ).toBe(true);
      expect(await receivedSince(before, 2)).toEqual([
        {
          type: "user_message",
          data: { project_id: projectId, content, message_id: expect.any(String) },
        },
        {
          type: "request_response",
          data: { request_id: expect.stringMatching(/^req-/), accepted: accept },
        },
      ]);
    }
  });
  it("grows with its lines without a scrollbar, and scrolls once at its cap", async () => {
    // Written through the field's own input event, as WebDriver's Shift does not reach Enter.
    const fill = (lines: number) =>
      session().execute<{ scroll: number; client: number }>(
        `const field = document.querySelector(${JSON.stringify(MESSAGE)});
         const set = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value").set;
         set.call(field, Array.from({ length: ${lines} }, (_, i) => "line " + i).join("\\n"));
         field.dispatchEvent(new Event("input", { bubbles: true }));
         return { scroll: field.scrollHeight, client: field.clientHeight };`,
      );
    const one = await fill(1);
    expect(one.scroll).toBe(one.client);
    const three = await fill(3);
    expect(three.scroll).toBe(three.client);
    expect(three.client).toBeGreaterThan(one.client);
    const many = await fill(12);
    expect(many.client).toBeLessThanOrEqual(160);
    expect(many.scroll).toBeGreaterThan(many.client);
    await fill(0);
    expect((await composer()).value).toBe("");
  });

  it("keeps the last burst of typing across the title bar's Reload", async () => {
    // Reloaded at once: the quiet-period write never ran, only the page's going writes it.
    await type("typed just before a reload");
    await session().click(".title-bar button[aria-label=Reload]");
    await session().waitFor(
      `return document.querySelector(${JSON.stringify(MESSAGE)})?.value === "typed just before a reload"`,
      30_000,
    );
  });
});
