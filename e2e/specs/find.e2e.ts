// Find in a long chat in the real program against the stand-in Engine: a hit far back in the
// history is paged in, drawn highlighted in view with the rows around it, the rows below it are
// drawn as the reader scrolls down, and writing from there brings the view back to the end.
import { afterAll, beforeAll, expect, it } from "vitest";
import { createProject, launchSignedIn, openProject, sendMessage } from "../lib/chat";
import { type Program, stopDisplay } from "../lib/program";
import { StandIns } from "../lib/standins";
import { Keys } from "../lib/webdriver";

const HISTORY = 3000;

let standIns: StandIns;
let program: Program;
beforeAll(async () => {
  standIns = await StandIns.start();
  const id = await createProject(standIns, "Long");
  await standIns.engineControl(`projects/${id}/history`, { count: HISTORY });
  program = await launchSignedIn(standIns);
  await openProject(program, "Long");
}, 60_000);
afterAll(async () => {
  await program?.quit();
  await standIns?.stop();
  stopDisplay();
});

const drawn = `[...document.querySelectorAll('[data-testid=message-list] [data-message-id]')].map((r) => r.dataset.messageId)`;

it("jumps to a hit 2,900 messages back, draws the rows below as the reader scrolls down, and comes back with the reader's message", async () => {
  const session = program.session;
  await session.type("textarea[aria-label=Message]", `${Keys.control}f${Keys.release}`);
  await session.type("input[aria-label='Find in conversation']", "T000100");
  // Highlighted, in view, with its neighbours drawn and the history between left undrawn.
  await session.waitFor(
    `const row = document.querySelector('.find-hit[data-message-id="gen-100"]');
     const list = document.querySelector('[data-testid=message-list]');
     if (!row || !list) return false;
     const box = list.getBoundingClientRect(), rect = row.getBoundingClientRect();
     return rect.top >= box.top && rect.bottom <= box.bottom;`,
    15_000,
  );
  expect(
    await session.execute("return document.querySelector('.find-bar [role=status]')?.textContent"),
  ).toBe("1 of 1");
  const around = await session.execute<string[]>(`return ${drawn}`);
  expect(around).toContain("gen-99");
  expect(around).toContain("gen-101");
  expect(around.length).toBeLessThan(60);
  expect(
    await session.execute("return !!document.querySelector('[data-testid=drawing-sentinel]')"),
  ).toBe(true);

  // Closed and scrolled down: the next rows below are drawn, in order, none skipped.
  await session.type("input[aria-label='Find in conversation']", Keys.escape);
  await session.waitFor(
    `const list = document.querySelector('[data-testid=message-list]');
     list.scrollTop = list.scrollHeight;
     return ${drawn}.includes("gen-140")`,
    10_000,
  );
  const after = await session.execute<string[]>(`return ${drawn}`);
  const numbers = after.map((id) => Number(id.slice(4)));
  expect(numbers).toEqual(numbers.map((_, i) => numbers[0]! + i));
  // Only as far as the reader went: the rows further down wait for the reader.
  expect(numbers.at(-1)).toBeLessThan(400);

  // Writing from there brings the view back to the end of the chat.
  await sendMessage(program, "Back to the present");
  await session.waitFor(
    `const rows = [...document.querySelectorAll('[data-testid=message-list] .message-row')];
     return rows.some((r) => r.innerText.includes("Back to the present")) &&
       !document.querySelector('[data-testid=drawing-sentinel]') &&
       ${drawn}.includes("gen-${HISTORY - 1}")`,
    10_000,
  );
});
