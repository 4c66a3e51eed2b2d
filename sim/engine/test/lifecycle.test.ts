import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { Window } from "../../test-support";
import { createProject, openProject, startTestEngine, useScenario } from "./helpers";

type TestEngine = Awaited<ReturnType<typeof startTestEngine>>;

let engine: TestEngine;
let windows: Window[] = [];

beforeEach(async () => {
  engine = await startTestEngine();
  windows = [];
});

afterEach(async () => {
  await Promise.all(windows.map((w) => w.close()));
  await engine.close();
});

async function open(projectId: string) {
  const opened = await openProject(engine.url, projectId);
  windows.push(opened.win);
  return opened;
}

/** A planner run held open by a gate, so snapshots can be taken while it runs. */
const heldPlanner = {
  name: "held-planner",
  steps: [
    { do: "agent_start", agent: "planner" },
    { do: "planner_run", cancelable: true },
    { do: "reason", agent: "planner", text: "Screens first." },
    { do: "say", agent: "planner", text: "## Plan" },
    {
      do: "gate",
      request_type: "request_step",
      accept: [
        { do: "say", agent: "planner", text: "never sent" },
        { do: "agent_done", agent: "planner" },
        { do: "step", milestone: 1, step_number: 1, title: "After" },
      ],
    },
  ],
};

describe("planner previews", () => {
  it("a snapshot tells the running planner's text; a cancel ends only the planner", async () => {
    const project = await createProject(engine.url);
    const { win } = await open(project.id);
    await useScenario(engine.url, heldPlanner);
    win.send("user_message", { project_id: project.id, content: "go", message_id: "m-1" });
    const gate = await win.next("request_gate");

    const late = await open(project.id);
    expect(late.state.data.preview_state).toEqual({
      planner: {
        active_type: "code",
        content: "## Plan",
        reasoning: "Screens first.",
        tool_activity: "",
      },
    });

    win.send("cancel_planner");
    await win.next("agent_done", (m) => m.agent === "planner");
    const after = await open(project.id);
    expect(after.state.data.preview_state).toEqual({});

    // The turn goes on without the cancelled planner's remaining steps.
    win.send("request_response", { request_id: gate.data.request_id, accepted: true });
    await win.next("step_update", (m) => m.data.title === "After");
    const tokens = win.messages.filter((m) => m.type === "token" && m.agent === "planner");
    expect(tokens.map((m) => m.data.text).join("")).not.toContain("never sent");
    expect(
      win.messages.filter((m) => m.type === "agent_done" && m.agent === "planner"),
    ).toHaveLength(1);
  });

  it("a retry plays a planner run for the project", async () => {
    const project = await createProject(engine.url);
    const { win } = await open(project.id);
    win.send("retry_planner", { project_id: project.id });
    await win.next("agent_start", (m) => m.agent === "planner");
    await win.next("agent_done", (m) => m.agent === "planner");
    win.send("retry_planner", {});
    const err = await win.next("error");
    expect(err.data.message).toContain("project_id");
  });
});

describe("plan changes are stored", () => {
  it("cleared and removed steps stay gone in a later snapshot", async () => {
    const project = await createProject(engine.url);
    const { win } = await open(project.id);
    const test = (n: number) => ({
      do: "testing_step",
      milestone: 1,
      step_number: 1,
      test_number: n,
      title: `T${n}`,
      checklist: [],
    });
    await useScenario(engine.url, {
      name: "rewrite",
      steps: [
        { do: "step", milestone: 1, step_number: 1, title: "Old" },
        { do: "steps_cleared" },
        { do: "step", milestone: 1, step_number: 1, title: "New 1" },
        { do: "step", milestone: 1, step_number: 2, title: "New 2" },
        { do: "step_removed", milestone: 1, step_number: 2 },
        test(1),
        test(2),
        { do: "testing_step_removed", milestone: 1, step_number: 1, test_number: 1 },
        { do: "context_fill", agent: "dev", tokens: 10, budget: 100 },
      ],
    });
    win.send("user_message", { project_id: project.id, content: "go", message_id: "m-1" });
    const fill = await win.next("context_fill");
    expect(fill.data).toMatchObject({ agent: "dev", tokens: 10, budget: 100 });
    expect(win.types().filter((t) => t.endsWith("_removed") || t === "steps_cleared")).toEqual([
      "steps_cleared",
      "step_removed",
      "testing_step_removed",
    ]);
    const later = await open(project.id);
    expect(later.state.data.steps).toMatchObject([{ title: "New 1" }]);
    expect(later.state.data.testing_steps).toMatchObject([{ title: "T2" }]);
  });
});
