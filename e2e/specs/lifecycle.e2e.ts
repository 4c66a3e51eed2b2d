// The build plan in the right sidebar and the planner's preview, in the real program against
// the stand-in Engine: steps type in, the gate starts the build, checklist ticks round-trip, a
// plan rewrite plays out, and the planner panel streams, cancels, fails and retries.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { createProject, launchSignedIn, openProject, sendMessage } from "../lib/chat";
import { ensureDisplay, type Program, stopDisplay } from "../lib/program";
import { StandIns } from "../lib/standins";
import { until } from "../lib/wait";

afterAll(() => stopDisplay());

interface Received {
  type: string;
  data?: Record<string, unknown>;
}

describe("build lifecycle and planner previews", () => {
  let standIns: StandIns;
  let program: Program;
  const ids: Record<string, string> = {};

  beforeAll(async () => {
    await ensureDisplay();
    standIns = await StandIns.start({ engineEnv: { SIM_PACE_MS: "10" } });
    for (const name of ["Plan", "Rewrite", "Planner", "Failing"]) {
      ids[name] = await createProject(standIns, name);
    }
    program = await launchSignedIn(standIns);
  });
  afterAll(async () => {
    await program?.quit();
    await standIns?.stop();
  });

  const execute = <T>(script: string) => program.session.execute<T>(script);
  const waitFor = <T>(script: string, timeoutMs = 20_000) =>
    program.session.waitFor<T>(script, timeoutMs);

  async function received(type: string): Promise<Received[]> {
    const { connections } = await standIns.engineControl<{
      connections: { messages: Received[] }[];
    }>("received");
    return connections.flatMap((c) => c.messages).filter((m) => m.type === type);
  }

  const stepTitles = (milestone: number) =>
    `[...document.querySelectorAll('[data-testid=milestone-group][data-milestone="${milestone}"] [data-testid=step-item] .step-item__title')].map((e) => e.textContent)`;

  it("types the plan in, starts the build at the gate and shows it in the lifecycle view", async () => {
    await openProject(program, "Plan");
    await sendMessage(program, "a to-do list app");
    await waitFor(
      `return JSON.stringify(${stepTitles(1)}) === JSON.stringify(["Set up the project skeleton", "Build the main screen"])`,
      40_000,
    );
    // Typing is done once the briefs are there in full too.
    await waitFor(
      "return document.querySelector('[data-step=\"1.2\"] .step-item__brief')?.textContent === 'List and detail view with empty and loading states.'",
    );
    expect(
      await execute<string>(
        "return document.querySelector('[data-step=\"1.1\"] .progress-ring').dataset.progress",
      ),
    ).toBe("0");

    await waitFor("return !!document.querySelector('.gate-card__accept')", 20_000);
    await program.session.click(".gate-card__accept");
    await waitFor(
      "return Number(document.querySelector('[data-step=\"1.1\"] .progress-ring')?.dataset.progress) > 0",
    );

    await program.session.click("[data-testid=view-mode-menu]");
    await program.session.click(".view-menu__entry[data-mode=lifecycle]");
    await waitFor("return !!document.querySelector('[data-testid=lifecycle-view]')");
    expect(
      await execute<string>(
        "return document.querySelector('[data-testid=milestones-tab]').textContent",
      ),
    ).toBe("Lifecycle");
    expect(
      await execute<Record<string, string>>(
        "return Object.fromEntries([...document.querySelectorAll('.phase-row')].map((r) => [r.dataset.phase, r.dataset.status]))",
      ),
    ).toMatchObject({ planning: "done", development: "active", testing: "pending" });
    await program.session.click("[data-testid=view-mode-menu]");
    await program.session.click(".view-menu__entry[data-mode=milestones]");
    await waitFor("return !!document.querySelector('[data-testid=steps-tab]')");
  });

  it("sends a tick and changes the item only when the Engine echoes it", async () => {
    const item = (test: number, index: number) =>
      `document.querySelectorAll('[data-step="1.1"] .testing-step')[${test}]?.querySelectorAll('.checklist-item')[${index}]`;
    // The developer run ends with a testing step whose second item only the user can verify.
    await waitFor(`return ${item(0, 1)}?.dataset.state === 'user_needed'`, 40_000);

    // An open item the Engine does not know: the tick goes out, no echo comes, nothing changes.
    await standIns.engineControl("send", {
      message: {
        type: "testing_step_update",
        data: {
          milestone: 1,
          step_number: 1,
          test_number: 2,
          title: "Only in this window",
          checklist: [{ text: "Nobody stored this", checked: false }],
        },
      },
    });
    await waitFor(`return ${item(1, 0)}?.dataset.state === 'open'`);
    await execute(`${item(1, 0)}.click()`);
    await until(
      async () => ((await received("tick_testing_item")).length === 1 ? true : undefined),
      "the tick of the unknown item",
    );
    expect((await received("tick_testing_item"))[0]?.data).toEqual({
      milestone: 1,
      step_number: 1,
      test_number: 2,
      item_index: 0,
      done: true,
    });
    expect(await execute<string>(`return ${item(1, 0)}.dataset.state`)).toBe("open");

    // A stored item: the Engine's echo marks it verified by the user.
    await execute(`${item(0, 1)}.click()`);
    await waitFor(`return ${item(0, 1)}?.dataset.state === 'user_done'`);
    expect((await received("tick_testing_item"))[1]?.data).toMatchObject({
      test_number: 1,
      item_index: 1,
      done: true,
    });
  });

  it("plays a plan rewrite: the old plan leaves, the skeleton waits, the new plan types in", async () => {
    await standIns.engineControl("scenario", {
      scenario: {
        name: "first-plan",
        steps: [
          { do: "step", milestone: 1, step_number: 1, title: "Old one" },
          { do: "step", milestone: 1, step_number: 2, title: "Old two" },
        ],
      },
    });
    await openProject(program, "Rewrite");
    await sendMessage(program, "plan it");
    await waitFor(`return JSON.stringify(${stepTitles(1)}) === '["Old one","Old two"]'`);

    await execute(`
      window.__rewrite = [];
      const note = () => {
        const tab = document.querySelector('[data-testid=steps-tab]');
        const state = tab?.dataset.rewrite + (document.querySelector('[data-testid=steps-skeleton]') ? '+skeleton' : '');
        if (window.__rewrite[window.__rewrite.length - 1] !== state) window.__rewrite.push(state);
      };
      new MutationObserver(note).observe(document.body, { subtree: true, childList: true, attributes: true });`);
    await standIns.engineControl("scenario", {
      scenario: {
        name: "rewrite",
        steps: [
          { do: "steps_cleared" },
          { do: "pause", ms: 1500 },
          { do: "step", milestone: 1, step_number: 1, title: "New one" },
          { do: "step", milestone: 2, step_number: 1, title: "New two" },
        ],
      },
    });
    await sendMessage(program, "rewrite the plan");
    await waitFor(`return JSON.stringify(${stepTitles(2)}) === '["New two"]'`);
    expect(await execute<string[]>(`return ${stepTitles(1)}`)).toEqual(["New one"]);
    const states = await execute<string[]>("return window.__rewrite");
    expect(states).toContain("exiting");
    expect(states.indexOf("loading+skeleton")).toBeGreaterThan(states.indexOf("exiting"));
    expect(states[states.length - 1]).toBe("idle");
  });

  it("streams the planner's preview, cancels it and lets the panel go about 3.4 s later", async () => {
    await standIns.engineControl("scenario", {
      scenario: {
        name: "long-planner",
        steps: [
          { do: "agent_start", agent: "planner" },
          { do: "planner_run", cancelable: true },
          { do: "ux_stage", stage: 1, total: 3, label: "Screens" },
          { do: "reason", agent: "planner", text: "Start with the screens." },
          { do: "say", agent: "planner", text: "## Screen list\n\n- **Inbox** with filters" },
          { do: "pause", ms: 15000 },
          { do: "say", agent: "planner", text: "never shown" },
          { do: "agent_done", agent: "planner" },
        ],
      },
    });
    await openProject(program, "Planner");
    await sendMessage(program, "plan the screens");
    const panel = "document.querySelector('[data-testid=preview-panel-planner]')";
    await waitFor(`return ${panel}?.querySelector('h2')?.textContent === 'Screen list'`);
    expect(await execute<string>(`return ${panel}.querySelector('hr') ? 'rule' : ''`)).toBe("rule");
    expect(
      await execute<string>(`return ${panel}.querySelector('.preview-panel__stage').textContent`),
    ).toBe("Screens · 1/3");

    // The page times the panel's end and its going itself: polled from here, a loaded machine
    // adds its own delays to the interval.
    await execute(
      `const times = (window.__plannerPanel = {});
       new MutationObserver(() => {
         const now = performance.now();
         const shown = ${panel};
         if (shown?.dataset.active === 'false') times.ended ??= now;
         if (!shown && times.ended !== undefined) times.gone ??= now;
       }).observe(document.body, { subtree: true, childList: true, attributes: true });
       [...${panel}.querySelectorAll('button')].find((b) => b.textContent === 'Cancel').click();`,
    );
    await waitFor(`return ${panel}?.dataset.active === 'false'`);
    expect(await received("cancel_planner")).toHaveLength(1);
    const { ended, gone } = await waitFor<{ ended: number; gone: number }>(
      "const t = window.__plannerPanel; return t.gone !== undefined && t",
      15_000,
    );
    // It lingers about 3.4 s: never less, and a busy page may run its timer a little late.
    expect(gone - ended).toBeGreaterThan(3000);
    expect(gone - ended).toBeLessThan(6000);
  });

  it("keeps a failed planner's panel with Retry, which asks the Engine to plan again", async () => {
    await standIns.engineControl("scenario", {
      scenario: {
        name: "failing-planner",
        steps: [
          { do: "agent_start", agent: "planner" },
          { do: "planner_run", cancelable: true },
          { do: "say", agent: "planner", text: "Half a plan" },
          { do: "planner_error", error: "Model quota exceeded" },
          { do: "agent_done", agent: "planner" },
        ],
      },
    });
    await openProject(program, "Failing");
    await sendMessage(program, "plan it");
    const panel = "document.querySelector('[data-testid=preview-panel-planner]')";
    await waitFor(
      `return ${panel}?.dataset.active === 'false' && ${panel}.textContent.includes('Planning failed')`,
    );
    // Past the time an ended panel would have gone, it is still there.
    const since = Date.now();
    await until(
      async () =>
        Date.now() - since > 4000 || !(await execute<boolean>(`return !!${panel}`))
          ? true
          : undefined,
      "the linger time of an ended panel",
    );
    expect(
      await execute<string>(`return ${panel}.querySelector('.preview-panel__failed').title`),
    ).toBe("Model quota exceeded");

    await execute(
      `[...${panel}.querySelectorAll('button')].find((b) => b.textContent === 'Retry').click()`,
    );
    await until(
      async () => ((await received("retry_planner")).length === 1 ? true : undefined),
      "retry_planner",
    );
    expect((await received("retry_planner"))[0]?.data).toEqual({ project_id: ids.Failing });
    await waitFor(`return ${panel}?.textContent.includes('Planning again')`);
  });
});
