// Flows of the main chat in the real program against the stand-in Engine's own scenarios: a
// compaction that folds the older messages into a checkpoint the user can open again after
// coming back; a run that retries and then stops on its error; image generations, one of them
// cancelled by the user; knowledge-base cards and a planner error whose Retry plans again; and
// a live test whose agent's click fails once and is retried.
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { createProject, launchSignedIn, openProject, sendMessage } from "../lib/chat";
import { ensureDisplay, type Program, stopDisplay } from "../lib/program";
import { StandIns } from "../lib/standins";

afterAll(() => stopDisplay());

const shotDir = process.env.NORB_SHOT_DIR;
const text = (selector: string) =>
  `(document.querySelector(${JSON.stringify(selector)})?.innerText ?? "")`;
const list = text(".message-list-content");

describe("chat flows", () => {
  let standIns: StandIns;
  let program: Program;

  beforeAll(async () => {
    await ensureDisplay();
    standIns = await StandIns.start({ engineEnv: { SIM_PACE_MS: "20" } });
    await createProject(standIns, "Long chat", [
      { role: "user", content: "Start with the booking form" },
      { role: "assistant", agent: "main", content: "The form has a date and a slot." },
      { role: "user", content: "Add weekly repeats" },
      { role: "assistant", agent: "main", content: "Weekly repeats are in." },
    ]);
    await createProject(standIns, "Flaky");
    await createProject(standIns, "Pictures");
    await createProject(standIns, "Tested");
    await createProject(standIns, "Planned");
    await createProject(standIns, "Compacting", [
      { role: "user", content: "A habit tracker" },
      { role: "assistant", agent: "main", content: "A list of habits with a streak each." },
    ]);
    program = await launchSignedIn(standIns);
  });
  afterAll(async () => {
    await program?.quit();
    await standIns?.stop();
  });

  const waitFor = <T>(script: string, timeoutMs = 20_000) =>
    program.session.waitFor<T>(script, timeoutMs);
  const read = (script: string) => program.session.execute<string>(`return ${script}`);

  it("compacts the chat into a checkpoint that opens again after coming back", async () => {
    await openProject(program, "Long chat");
    await waitFor(`return ${list}.includes("Weekly repeats are in.")`);
    await standIns.engineControl("scenario", { name: "compaction" });
    await sendMessage(program, "Go on");

    await waitFor("return !!document.querySelector('.compaction-card')");
    await waitFor(
      `return ${text(".checkpoint-chip")}.includes("Chat compacted · 4 messages · checkpoint 1")`,
    );
    await waitFor(`return ${list}.includes("folded into a checkpoint")`);
    // The folded messages leave the list; what was asked last stays.
    expect(await read(list)).not.toContain("Weekly repeats are in.");
    expect(await read(list)).toContain("Go on");

    // Coming back later: the snapshot names the checkpoint, and Show loads what it holds.
    await openProject(program, "Flaky");
    await openProject(program, "Long chat");
    await waitFor(`return ${text(".checkpoint-chip")}.includes("4 messages")`);
    expect(await read(list)).not.toContain("Weekly repeats are in.");
    await program.session.click(".checkpoint-toggle");
    await waitFor(`return ${text(".checkpoint-segment")}.includes("Weekly repeats are in.")`);
    expect(await read(text(".checkpoint-segment"))).toContain("Start with the booking form");
    expect(await read(text(".checkpoint-toggle"))).toBe("Hide");
    if (shotDir) writeFileSync(join(shotDir, "chat-checkpoint.png"), program.picture());
  });

  it("shows each retry of a failing model, then the error it stopped on, keeping what it said", async () => {
    await openProject(program, "Flaky");
    await standIns.engineControl("scenario", { name: "stopped" });
    await sendMessage(program, "What are the booking rules?");

    await waitFor(`return ${text(".agent-status.retrying")}.includes("Attempt 1/2")`);
    await waitFor(`return ${text(".agent-status.retrying")}.includes("Attempt 2/2")`);
    await waitFor(
      `return ${text(".agent-status.stopped")}.includes("The model is unavailable (503) after 3 attempts.")`,
    );
    expect(await read(list)).toContain("Let me look at the booking rules");
    // The input is free again for the next message.
    await waitFor("return !document.querySelector('textarea[aria-label=Message]').disabled");
  });

  it("shows a generated picture, and a generation the user cancels stays cancelled", async () => {
    await openProject(program, "Pictures");
    await standIns.engineControl("scenario", {
      scenario: {
        name: "pictures",
        steps: [
          { do: "agent_start" },
          { do: "say", text: "Here are two ideas." },
          { do: "image_gen", prompt: "A calm booking page", count: 1, cancel_window_secs: 2 },
          { do: "image_gen", prompt: "A loud booking page", count: 1, cancel_window_secs: 20 },
          { do: "say", text: "\n\nThat's all for now." },
          { do: "agent_done" },
        ],
      },
    });
    await sendMessage(program, "Draw the booking page");

    const card = (prompt: string) =>
      `[...document.querySelectorAll('.image-gen')].find((c) => c.innerText.includes(${JSON.stringify(prompt)}))`;
    // The first runs past its window and its picture is drawn from the project's uploads.
    await waitFor(`return ${card("A calm booking page")}?.classList.contains("state-done")`);
    await waitFor(
      `return ${card("A calm booking page")}?.querySelector("img")?.naturalWidth === 128`,
    );
    // The second is cancelled within its window.
    await waitFor(
      `return !!${card("A loud booking page")}?.querySelector(".image-gen-cancel button")`,
    );
    await program.session.execute(
      `${card("A loud booking page")}.querySelector(".image-gen-cancel button").click()`,
    );
    await waitFor(`return ${card("A loud booking page")}?.classList.contains("state-cancelled")`);
    expect(await read(`${card("A loud booking page")}.innerText`)).toContain("Cancelled");
    await waitFor(`return ${list}.includes("That's all for now.")`);
    expect(await read(`${card("A loud booking page")}.querySelectorAll("img").length`)).toBe(0);
  });

  it("tells of a testing agent's failed click and its retry, and the session goes on", async () => {
    await openProject(program, "Tested");
    await standIns.engineControl("scenario", {
      scenario: {
        name: "tested",
        steps: [
          { do: "agent_start" },
          { do: "say", text: "Two testing agents will try it now." },
          { do: "agent_done" },
          { do: "test_session", agents: 2, duration_ms: 6000, fail_at_round: 2 },
        ],
      },
    });
    await sendMessage(program, "Test it");
    const notice = text(".chat-notice.testing");
    await waitFor(`return (${notice}).includes("2 testing agents are testing your app")`);
    await waitFor(
      `return (${notice}).includes("TA-1 hit an error: The browser did not answer the click in time")`,
    );
    await waitFor(`return (${notice}).includes("TA-1 is retrying (attempt 1/3)")`);
    // Its next turn clears the failure.
    await waitFor(`return !(${notice}).includes("TA-1 hit an error")`, 20_000);
  });

  it("shows the wiki's answers, and Retry on a planner error runs the planner again", async () => {
    await openProject(program, "Planned");
    await standIns.engineControl("scenario", {
      scenario: {
        name: "planned",
        steps: [
          { do: "agent_start" },
          { do: "say", text: "From the wiki:" },
          { do: "wiki", topic: "deploy" },
          { do: "wiki", topic: "quantum widgets" },
          { do: "planner_error", error: "The planner could not reach the model." },
          { do: "agent_done" },
        ],
      },
    });
    await sendMessage(program, "How do deploys work?");

    const card = (title: string) =>
      `[...document.querySelectorAll('.wiki-card')].find((c) => c.querySelector('.wiki-card-title')?.textContent === ${JSON.stringify(title)})`;
    await waitFor(`return !!${card("Deploying your app")}`);
    expect(await read(`${card("Deploying your app")}.innerText`)).toContain(
      "Deploys run from the Deploy panel.",
    );
    await waitFor(`return ${card("quantum widgets")}?.classList.contains("not-found")`);
    await waitFor(
      `return ${text(".planner-error-text")} === "The planner could not reach the model."`,
    );
    // Retry once the turn is over, as the button is there for.
    await waitFor("return !document.querySelector('textarea[aria-label=Message]').disabled");
    await program.session.click(".planner-error button");
    await waitFor(
      `return ${text("[data-testid=preview-panel-planner]")}.includes("Planning again from the UX documents.")`,
    );
  });

  it("keeps showing a compaction under way across a lost connection, then its checkpoint", async () => {
    await openProject(program, "Compacting");
    // Slow enough that the link can drop and come back while it runs.
    await standIns.engineControl("pace", { ms: 150 });
    await standIns.engineControl("scenario", {
      scenario: {
        name: "slow-compaction",
        steps: [
          { do: "agent_start" },
          { do: "compaction", keep_tail: 1 },
          { do: "say", text: "Compacted." },
          { do: "agent_done" },
        ],
      },
    });
    await sendMessage(program, "Tidy up");
    await waitFor(`return ${text(".compaction-card")}.includes("Compacting context")`);
    await program.session.execute(
      "document.querySelector('.compaction-card').dataset.before = '1'",
    );
    await standIns.engineControl("disconnect", {});
    // Drawn again from the new snapshot, still under way.
    await waitFor(
      "const card = document.querySelector('.compaction-card'); return !!card && !card.dataset.before",
      20_000,
    );
    await waitFor(
      `return ${text(".checkpoint-chip")}.includes("Chat compacted · 2 messages")`,
      30_000,
    );
    await standIns.engineControl("pace", { ms: 20 });
    await waitFor(`return ${list}.includes("Compacted.")`);
  });
});
