import { InputError, needString } from "../input";
import type { Scenario } from "../scenario";
import type { InboundHandler } from "./index";

function wholeNumber(value: unknown, key: string): number {
  if (typeof value !== "number" || !Number.isInteger(value)) {
    throw new InputError(`"${key}" must be a whole number`);
  }
  return value;
}

/** What a retried planning run plays: a short planner run that succeeds. */
const RETRIED_PLANNING: Scenario = {
  name: "planner-retry",
  description: "The planner runs again after a failure.",
  steps: [
    { do: "agent_start", agent: "planner" },
    { do: "planner_run", cancelable: true },
    { do: "say", agent: "planner", text: "Planning again from the UX documents." },
    { do: "agent_done", agent: "planner" },
  ],
};

export const lifecycleHandlers: Record<string, InboundHandler> = {
  cancel_planner(engine) {
    const id = engine.currentProjectId;
    if (id) engine.stopAgent(id, "planner");
  },

  // "Retry" on a planner error in the chat and on the planner's own panel run the same pass.
  retry_planning(engine, conn, data, message) {
    return lifecycleHandlers.retry_planner?.(engine, conn, data, message);
  },

  retry_planner(engine, conn, data) {
    const projectId = needString(data, "project_id");
    if (!engine.store.getProject(projectId)) throw new InputError("no such project");
    if (engine.busy(projectId)) {
      engine.sendError(conn, "The project is busy; try again when the agents are done");
      return;
    }
    engine.startTurn(projectId, RETRIED_PLANNING, {});
  },

  update_ui_state(engine, _conn, data) {
    const key = needString(data, "key");
    const id = engine.currentProjectId;
    if (key === "right_sidebar_tab" && id && typeof data.value === "string") {
      const value = data.value;
      engine.store.updateState(id, (st) => {
        st.right_sidebar_tab = value;
      });
    }
  },

  tick_testing_item(engine, conn, data) {
    const milestone = wholeNumber(data.milestone, "milestone");
    const stepNumber = wholeNumber(data.step_number, "step_number");
    const testNumber = wholeNumber(data.test_number, "test_number");
    const itemIndex = wholeNumber(data.item_index, "item_index");
    if (typeof data.done !== "boolean") throw new InputError('"done" must be true or false');
    const done = data.done;
    const id = engine.currentProjectId;
    if (!id) throw new InputError("no project is selected");
    const step = engine.store
      .state(id)
      .testing_steps.find(
        (t) =>
          t.milestone === milestone && t.step_number === stepNumber && t.test_number === testNumber,
      );
    const item = step?.checklist[itemIndex];
    if (!step || !item) {
      engine.sendError(conn, "No such testing checklist item");
      return;
    }
    engine.store.updateState(id, () => {
      item.checked = done;
      item.state = done ? "user_done" : "open";
    });
    engine.emit(id, { type: "testing_step_update", data: { ...step } });
  },
};
