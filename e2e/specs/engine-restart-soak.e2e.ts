// The Engine crashes (SIGKILL) at random moments of a conversation and comes back on the same
// data: while the user types, right after Enter, mid-reply, while a gate or a question batch
// waits, and while a design-chat message goes out. Whatever the user wrote is in the Engine's
// store exactly once, or still in its field; and the chat shown is the Engine's.
// NORB_SOAK_TURNS sets the number of turns (30; 300 for a long run), NORB_SOAK_SEED the moments.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { createProject, launchSignedIn, openProject } from "../lib/chat";
import { stopDisplay, type Program } from "../lib/program";
import { StandIns } from "../lib/standins";
import { eventually } from "../lib/wait";

afterAll(() => stopDisplay());

const TURNS = Math.max(1, Number(process.env.NORB_SOAK_TURNS ?? "30") || 30);
const SEED = Number(process.env.NORB_SOAK_SEED ?? String(Date.now() % 1_000_000));

const ENTER = "\uE007";
const MESSAGE = "textarea[aria-label=Message]";
const DESIGN_FIELD = "[data-testid=design-composer-field]";

type Moment = "none" | "typing" | "enter" | "stream" | "gate" | "questions" | "designer";
const MOMENTS: Moment[] = ["none", "typing", "enter", "stream", "gate", "questions", "designer"];

/** A small seeded generator, so a failing run can be played again with its seed. */
function random(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

interface Stored {
  id: string;
  role: string;
  content: string;
}

/** Plain text of stored content: text blocks joined, or the text itself. */
function plain(content: string): string {
  try {
    const blocks: unknown = JSON.parse(content);
    if (Array.isArray(blocks)) {
      return blocks
        .filter((b) => b?.type === "text" && typeof b.content === "string")
        .map((b) => b.content as string)
        .join("\n");
    }
  } catch {
    // not JSON: the content is the text
  }
  return content;
}

const reply = (text: string) => ({ do: "say", text });
const words = (n: number, tag: string) =>
  Array.from({ length: n }, (_, i) => `${tag}-${i}`).join(" ");

describe("the Engine crashing and coming back", () => {
  let standIns: StandIns;
  let program: Program;
  let projectId = "";
  const session = () => program.session;
  /** Messages sent once, back in their field after a crash, and sent again. */
  let resent = 0;

  /** The user messages the Engine has stored, oldest first. */
  const storedUsers = (file: string): Stored[] => {
    try {
      const list = JSON.parse(readFileSync(file, "utf8")) as Stored[];
      return list.filter((m) => m.role === "user");
    } catch {
      return [];
    }
  };
  const storeDir = () => join(standIns.engineDataDir, "store", "projects", projectId);
  const mainStored = () => storedUsers(join(storeDir(), "messages.json"));
  const designerStored = () => storedUsers(join(storeDir(), "designer.json"));

  const fieldText = () =>
    session().execute<string>(
      `return document.querySelector(${JSON.stringify(MESSAGE)})?.value ?? "";`,
    );
  const designText = () =>
    session().execute<string>(
      `return document.querySelector(${JSON.stringify(DESIGN_FIELD)})?.innerText ?? "";`,
    );

  /** The window is linked to the Engine again and has its project's snapshot. */
  async function relinked(): Promise<void> {
    await eventually(async () => {
      const { connections } = await standIns.engineControl<{
        connections: { closed: boolean; messages: { type: string }[] }[];
      }>("received");
      return connections.some(
        (c) => !c.closed && c.messages.some((m) => m.type === "project_switch"),
      );
    }, "the window to link to the Engine again");
    // The snapshot's messages land a moment after it arrives.
    await session().waitFor(
      "return !document.querySelector('.message-list-content > .skeletons')",
      15_000,
    );
  }

  async function crash(): Promise<void> {
    await standIns.crashEngine();
    await relinked();
  }

  /** Nothing runs and nothing waits for the user: the composer takes a new message. */
  async function settled(): Promise<void> {
    const state = () =>
      session().execute<object>(
        `const field = document.querySelector(${JSON.stringify(MESSAGE)});
         return { readOnly: field?.readOnly, stop: !!document.querySelector(".chat-send--stop"),
           gate: !!document.querySelector(".gate-card"), tail: document.body.innerText.slice(-400) };`,
      );
    await session()
      .waitFor(
        `const field = document.querySelector(${JSON.stringify(MESSAGE)});
       return !!field && !field.readOnly && !document.querySelector(".chat-send--stop");`,
        20_000,
      )
      .catch(async (error: unknown) => {
        throw new Error(`not settled: ${JSON.stringify(await state())}`, { cause: error });
      });
  }

  const exists = (selector: string) =>
    session().execute<boolean>(`return !!document.querySelector(${JSON.stringify(selector)})`);

  /**
   * Marks the answer field of the card that asks this turn's question, waiting for it unless
   * `wait` is false; gives its selector.
   */
  async function markNewestAnswerField(turn: number, wait = true): Promise<string> {
    const mark = `
      for (const old of document.querySelectorAll("[data-soak-field]")) old.removeAttribute("data-soak-field");
      const card = [...document.querySelectorAll(".question-card")]
        .find((c) => c.innerText.includes("Name ${turn}?"));
      const input = card?.querySelector("input.question__input");
      if (input) input.setAttribute("data-soak-field", "");
      return !!input && (${!wait} || (!input.readOnly && !input.disabled));`;
    if (wait) await session().waitFor(mark, 15_000);
    else await session().execute(mark);
    return "[data-soak-field]";
  }

  async function press(label: string, scope: string): Promise<void> {
    await session().waitFor(
      `const button = [...document.querySelectorAll(${JSON.stringify(`${scope} button`)})]
         .find((b) => b.textContent.trim() === ${JSON.stringify(label)} && !b.disabled);
       if (button) button.click();
       return !!button;`,
      15_000,
    );
  }

  /** Once linked: a message still in its field is sent again, until it is in the store. */
  async function deliver(text: string, scenario: object, wasSent = true): Promise<void> {
    for (let attempt = 0; attempt < 5; attempt += 1) {
      const outcome = await eventually(async () => {
        if (mainStored().some((m) => m.content === text)) return "stored";
        if ((await fieldText()).includes(text)) return "in field";
        return undefined;
      }, `"${text}" to be stored or back in its field`);
      if (outcome === "stored") return;
      if (wasSent || attempt > 0) resent += 1;
      await standIns.engineControl("scenario", scenario);
      await session().type(MESSAGE, ENTER);
      await eventually(
        async () => mainStored().some((m) => m.content === text) || (await fieldText()) === "",
        "the send to go out",
      );
    }
    throw new Error(`"${text}" never reached the Engine`);
  }

  beforeAll(async () => {
    // Paced, so a reply streams for a while; the same pace after every restart.
    standIns = await StandIns.start({ engineEnv: { SIM_PACE_MS: "8" } });
    projectId = await createProject(standIns, "Soak");
    program = await launchSignedIn(standIns);
    await openProject(program, "Soak");
    console.log(`[soak] ${TURNS} turns, seed ${SEED}`);
  });

  afterAll(async () => {
    await program?.quit();
    await standIns?.stop();
  });

  it(
    "keeps every message the user wrote once in the Engine's store or in its field",
    async () => {
      const next = random(SEED);
      const written: string[] = [];
      const designWritten: string[] = [];
      const moments: Moment[] = [];

      for (let turn = 1; turn <= TURNS; turn += 1) {
        const moment = MOMENTS[Math.floor(next() * MOMENTS.length)] ?? "none";
        const text = `turn ${turn} ${moment} ${Math.floor(next() * 1e6)}`;
        moments.push(moment);
        if (process.env.NORB_SOAK_VERBOSE) console.log(`[soak] turn ${turn}: ${moment}`);
        if (moment === "designer") {
          designWritten.push(text);
          await designerTurn(text);
          continue;
        }
        written.push(text);
        const scenario = {
          scenario: {
            name: `soak-${turn}`,
            steps: [
              { do: "agent_start" },
              ...(moment === "gate"
                ? [
                    reply(`Gate ${turn}.`),
                    {
                      do: "gate",
                      request_type: "start_development",
                      accept: [reply("Accepted.")],
                      deny: [reply("Declined.")],
                    },
                  ]
                : moment === "questions"
                  ? [
                      {
                        do: "questions",
                        wait: true,
                        questions: [{ id: "name", type: "text", question: `Name ${turn}?` }],
                      },
                      reply("Thanks."),
                    ]
                  : [reply(moment === "stream" ? words(120, `r${turn}`) : `Reply ${turn}.`)]),
              { do: "agent_done" },
            ],
          },
        };
        await standIns.engineControl("scenario", scenario);

        if (moment === "typing") {
          const half = Math.max(1, Math.floor(text.length / 2));
          await session().type(MESSAGE, text.slice(0, half));
          await crash();
          await session().type(MESSAGE, text.slice(half));
          expect(await fieldText()).toBe(text);
          await deliver(text, scenario, false);
        } else {
          await session().type(MESSAGE, `${text}${ENTER}`);
          if (moment === "enter") await crash();
          if (moment === "stream") {
            await session().waitFor(
              `return document.body.innerText.includes("r${turn}-3")`,
              15_000,
            );
            await crash();
          }
          if (moment === "gate") {
            await session().waitFor(`return !!document.querySelector(".gate-card")`, 15_000);
            await crash();
            // A gate the Engine kept is answered; one lost with its run is gone from the chat.
            // Declined: the run that would go on after an accept died with the Engine.
            if (await exists(".gate-card button:not(:disabled)")) {
              await press("Not Yet", ".gate-card");
            }
          }
          if (moment === "questions") {
            // The newest card: earlier batches stay in the chat, answered.
            const input = await markNewestAnswerField(turn);
            const answer = `answer ${turn}`;
            await session().type(input, answer);
            await crash();
            // A batch the Engine kept still holds the typed answer, and that is what goes.
            if (await exists(`${await markNewestAnswerField(turn, false)}:not([readonly])`)) {
              expect(
                await session().execute<string>(
                  `return document.querySelector(${JSON.stringify(input)}).value`,
                ),
              ).toBe(answer);
              await press("Submit answers", ".question-card:has([data-soak-field])");
            }
          }
          await deliver(text, scenario);
        }
        await settled();
      }

      console.log(`[soak] moments: ${moments.join(" ")}; sent again after a crash: ${resent}`);
      // Each message once in the store, none left in a field (each was sent again when back).
      const stored = mainStored().map((m) => m.content);
      for (const text of written) expect(stored.filter((c) => c === text)).toHaveLength(1);
      expect(await fieldText()).toBe("");
      const designStored = designerStored().map((m) => plain(m.content));
      const designLeft = await designText();
      for (const text of designWritten) {
        const times = designStored.filter((c) => c === text).length;
        expect(times === 1 || (times === 0 && designLeft.includes(text))).toBe(true);
      }

      // The chat shown is the Engine's: the same user messages, in the same order, as the
      // newest part of the store.
      await crash();
      const shownIds = () =>
        session().execute<string[]>(
          `return [...document.querySelectorAll(".message-list-content .message-row.role-user")]
             .map((row) => row.getAttribute("data-message-id"));`,
        );
      const ids = mainStored().map((m) => m.id);
      // Once the snapshot has been drawn: its rows come a moment after the link is back.
      const shown = await eventually(async () => {
        const list = await shownIds();
        return list.length > 0 ? list : undefined;
      }, "the chat's rows after the last crash");
      expect(shown).toEqual(ids.slice(ids.length - shown.length));
    },
    Math.max(240_000, TURNS * 20_000),
  );

  /** A design-chat message; the Engine crashes while it goes out. */
  async function designerTurn(text: string): Promise<void> {
    await session().click("button.canvas-toggle");
    await session().waitFor(`return !!document.querySelector(${JSON.stringify(DESIGN_FIELD)})`);
    // The designer's previous answer has ended.
    await session().waitFor(
      `return !document.querySelector("[aria-label='Stop the designer']")`,
      30_000,
    );
    await session().type(DESIGN_FIELD, `${text}${ENTER}`);
    await crash();
    for (let attempt = 0; attempt < 5; attempt += 1) {
      const outcome = await eventually(async () => {
        if (designerStored().some((m) => plain(m.content) === text)) return "stored";
        if ((await designText()).includes(text)) return "in field";
        return undefined;
      }, `"${text}" to be stored by the designer or back in its field`);
      if (outcome === "stored") break;
      resent += 1;
      await session().type(DESIGN_FIELD, ENTER);
      await eventually(
        async () =>
          designerStored().some((m) => plain(m.content) === text) || (await designText()) === "",
        "the design message to go out",
      );
    }
    await session().click("button[aria-label='Close design canvas']");
    await session().waitFor(`return !document.querySelector(${JSON.stringify(DESIGN_FIELD)})`);
  }
});
