// The live test window in the real program against a stand-in test session: the chat notice,
// the tiles with their frames and moving pointers, the agents' talk, the picture quality and
// stopping the session.
import { writeFileSync } from "node:fs";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { createProject, launchSignedIn, openProject, sendMessage } from "../lib/chat";
import { ensureDisplay, type Program, stopDisplay } from "../lib/program";
import { StandIns } from "../lib/standins";
import { eventually } from "../lib/wait";

afterAll(() => stopDisplay());

interface Received {
  type: string;
  data?: Record<string, unknown>;
}

describe("the live test window", () => {
  let standIns: StandIns;
  let program: Program;
  let mainHandle = "";

  beforeAll(async () => {
    await ensureDisplay();
    standIns = await StandIns.start({ engineEnv: { SIM_PACE_MS: "5" } });
    await createProject(standIns, "Testing");
    program = await launchSignedIn(standIns);
    mainHandle = await program.session.windowHandle();
    await openProject(program, "Testing");
    await standIns.engineControl("scenario", {
      scenario: {
        steps: [
          { do: "agent_start" },
          { do: "say", text: "Two testing agents will try it now." },
          { do: "agent_done" },
          { do: "test_session", agents: 2, fps: 15, duration_ms: 300_000, steps: [1] },
        ],
      },
    });
    await sendMessage(program, "test it");
  }, 60_000);

  afterAll(async () => {
    await program?.quit();
    await standIns?.stop();
  });

  const session = () => program.session;

  async function sent(type: string): Promise<Received[]> {
    const { connections } = await standIns.engineControl<{
      connections: { messages: Received[] }[];
    }>("received");
    return connections.flatMap((c) => c.messages).filter((m) => m.type === type);
  }

  async function watchLive(): Promise<void> {
    await session().switchToWindow(mainHandle);
    await session().execute(
      "[...document.querySelectorAll('.chat-notice.testing button')].find((b) => b.textContent.includes('Watch live')).click()",
    );
    await session().switchToWindowAt("#testlive", mainHandle);
    await session().waitFor("return !!document.querySelector('[data-testid=testlive-window]')");
  }

  const pointerAt = () =>
    session().execute<string>(
      "const p = document.querySelector('[data-agent-id=\"ta-1\"] [data-testid=tile-pointer]'); return p ? p.style.transform : ''",
    );

  it("tells the chat that testing runs; Watch live shows the browsers, the pointers and the talk", async () => {
    await session().waitFor(
      "return document.querySelector('.chat-notice.testing')?.textContent.includes('2 testing agents are testing your app…')",
      30_000,
    );
    await watchLive();
    await session().waitFor(
      "return document.querySelectorAll('[data-testid=live-tile]').length === 2",
    );
    // A frame is drawn once it has been decoded: the placeholder goes.
    await session().waitFor(
      "return document.querySelectorAll('.tl-tile__frame').length === 2 && !document.querySelector('.tl-tile__waiting')",
    );
    const first = await eventually(pointerAt, "a pointer");
    await eventually(async () => (await pointerAt()) !== first, "the pointer to move");
    await session().waitFor("return document.querySelectorAll('.tl-chat__line').length > 0");
    expect(
      await session().execute<string>(
        "return document.querySelector('.tl-chat__line strong').textContent",
      ),
    ).toMatch(/^TA-\d:$/);
    expect(
      await session().execute<string>(
        "return document.querySelector('.title-bar__title').textContent",
      ),
    ).toBe("Testing your app");
    if (process.env.NORB_E2E_PICTURES) {
      writeFileSync("/tmp/testlive.png", program.picture("Testing — NORB"));
    }
  });

  it("sends the chosen quality, and sends it again when the window opens anew", async () => {
    await session().execute(`
      const tile = document.querySelector('[data-testid=live-tile]');
      const box = tile.getBoundingClientRect();
      tile.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, clientX: box.left + 40, clientY: box.top + 40 }));`);
    await session().waitFor("return !!document.querySelector('.tl-menu')");
    expect(
      await session().execute<string>(
        "return document.querySelector('.tl-menu__item[aria-checked=true] .tl-menu__label').textContent",
      ),
    ).toBe("Standard");
    await session().execute(
      "[...document.querySelectorAll('.tl-menu__item')].find((b) => b.textContent.startsWith('High')).click()",
    );
    await eventually(async () => (await sent("set_testlive_quality")).length === 1, "the quality");
    expect((await sent("set_testlive_quality"))[0]?.data).toEqual({ preset: "high" });

    await session().click(".title-bar__button--close");
    await eventually(
      async () => (await session().windowHandles()).length === 1,
      "the window to close",
    );
    await watchLive();
    await eventually(
      async () => (await sent("set_testlive_quality")).length === 2,
      "the quality again",
    );
    expect((await sent("set_testlive_quality"))[1]?.data).toEqual({ preset: "high" });
  });

  it("stops after confirmation, says so, and closes about 3 s later", async () => {
    await session().execute(
      "[...document.querySelectorAll('.tl-header button')].find((b) => b.textContent === 'Stop').click()",
    );
    await session().waitFor(
      "return document.querySelector('.tl-confirm h2')?.textContent === 'Stop testing?'",
    );
    await session().execute(
      "[...document.querySelectorAll('.tl-confirm button')].find((b) => b.textContent === 'Stop testing').click()",
    );
    await eventually(async () => (await sent("ta_stop")).length === 1, "ta_stop");
    await session().waitFor(
      "return document.querySelector('.tl-chat__end')?.textContent === 'Testing stopped.'",
    );
    const shown = Date.now();
    await eventually(
      async () => (await session().windowHandles()).length === 1,
      "the window to close",
      10_000,
    );
    const after = Date.now() - shown;
    expect(after).toBeGreaterThan(2000);
    expect(after).toBeLessThan(6000);
    await session().switchToWindow(mainHandle);
  });
});
