import { act, fireEvent, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { dispatch } from "../engine/dispatcher";
import { toChecklist } from "../engine/records";
import { setCurrentSocket } from "../engine/socket";
import { useProjectStore } from "../platform/projectStore";
import { recordingSocket, resetEngineState } from "../engine/testSupport";
import { useLifecycleStore } from "./lifecycleStore";
import { StepsTab, LifecycleView } from "./MilestonesTab";

const lifecycle = () => useLifecycleStore.getState();
let sent: Array<{ type: string; data: unknown }>;

beforeEach(() => {
  vi.useFakeTimers();
  resetEngineState();
  sent = [];
  setCurrentSocket(recordingSocket(sent));
});

afterEach(() => {
  setCurrentSocket(null);
  vi.clearAllTimers();
  vi.useRealTimers();
});

describe("plan rewrite in the steps tab", () => {
  const plan = (count: number, title: string) => {
    for (let i = 1; i <= count; i++) lifecycle().upsertStep(1, i, { title: `${title} ${i}` });
  };

  it("an exit left for another project cannot end that project's own exit early", () => {
    plan(1, "A");
    render(<StepsTab />);
    act(() => lifecycle().beginRewrite());
    act(() => vi.advanceTimersByTime(300));
    // A project switch, then the new project rewrites its plan of four steps.
    act(() => {
      lifecycle().clear();
      plan(4, "B");
      lifecycle().beginRewrite();
    });
    // The first exit would have ended here (630 ms); the second runs until 870 ms after its start.
    act(() => vi.advanceTimersByTime(400));
    expect(lifecycle().rewriteState).toBe("exiting");
    act(() => vi.advanceTimersByTime(600));
    expect(lifecycle().rewriteState).toBe("loading");
  });

  it("ends the old plan's exit on time while another tab shows, so it never replays later", () => {
    plan(2, "Old");
    act(() => lifecycle().beginRewrite());
    act(() => vi.advanceTimersByTime(2000));
    expect(lifecycle().rewriteState).toBe("loading");
    const view = render(<StepsTab />);
    expect(view.getByTestId("steps-skeleton")).toBeTruthy();
    expect(view.queryAllByTestId("step-item")).toHaveLength(0);
  });

  it("lets only what is new enter: a plan shown as it is stands still", () => {
    act(() => lifecycle().setSteps([]));
    const snapshot = [1, 2].map((n) => ({
      id: `s${n}`,
      milestone: 1,
      step_number: n,
      title: `Step ${n}`,
      brief: null,
      status: "pending",
      progress: 0,
    }));
    act(() => lifecycle().setSteps(snapshot));
    const view = render(<StepsTab />);
    const entering = () => view.container.querySelectorAll(".is-entering, .is-new").length;
    expect(entering()).toBe(0);
    act(() => lifecycle().upsertStep(1, 3, { title: "Step 3" }));
    // The new step, its group and the closing marker.
    expect(entering()).toBe(3);
  });

  it("shows the skeleton after the exit and the new plan once it arrives", () => {
    plan(2, "Old");
    const view = render(<StepsTab />);
    act(() => lifecycle().beginRewrite());
    act(() => vi.advanceTimersByTime(2000));
    expect(view.getByTestId("steps-skeleton")).toBeTruthy();
    act(() => lifecycle().upsertStep(1, 1, { title: "New" }));
    expect(view.queryByTestId("steps-skeleton")).toBeNull();
    expect(view.getAllByTestId("step-item")).toHaveLength(1);
  });
});

describe("testing checklist", () => {
  const checklist = toChecklist([
    { text: "agent", checked: true },
    { text: "mine", checked: true, state: "user_done" },
    { text: "needs me", checked: false, state: "user_needed" },
    { text: "open", checked: false },
  ]);

  it.each([
    { index: 0, done: null },
    { index: 1, done: false },
    { index: 2, done: true },
    { index: 3, done: true },
  ])("item $index sends done $done and changes nothing itself", ({ index, done }) => {
    lifecycle().setCurrentPhase("testing");
    lifecycle().upsertStep(1, 1, { title: "Login" });
    lifecycle().setTestingSteps([
      {
        id: "t",
        milestone: 1,
        step_number: 1,
        test_number: 1,
        title: "Sign in",
        brief: null,
        status: "pending",
        progress: 0,
        checklist,
      },
    ]);
    lifecycle().markStepStatic(lifecycle().steps[0]?.id ?? "");
    const view = render(<StepsTab />);
    const items = view.container.querySelectorAll<HTMLElement>(".checklist-item");
    fireEvent.click(items[index] as HTMLElement);
    const ticks = sent.filter((m) => m.type === "tick_testing_item");
    expect(ticks.map((m) => m.data)).toEqual(
      done === null
        ? []
        : [{ milestone: 1, step_number: 1, test_number: 1, item_index: index, done }],
    );
    expect(lifecycle().testingSteps[0]?.checklist).toBe(checklist);
  });

  it.each(["testing_step_update", "project_state"])(
    "items without a text from %s are left out, and a tick names the item's own place",
    (type) => {
      const test = {
        milestone: 1,
        step_number: 1,
        test_number: 1,
        title: "Sign in",
        checklist: [null, { text: 3 }, "loose", { text: "works", state: "user_needed" }],
      };
      const steps = [{ milestone: 1, step_number: 1, title: "Login", progress: 0 }];
      lifecycle().setCurrentPhase("testing");
      if (type === "project_state") {
        dispatch({
          type,
          data: { current_phase: "testing", steps, testing_steps: [test] },
        });
        act(() => vi.advanceTimersByTime(100));
      } else {
        lifecycle().upsertStep(1, 1, { title: "Login" });
        dispatch({ type, data: test });
      }
      lifecycle().markStepStatic(lifecycle().steps[0]?.id ?? "");
      const view = render(
        <>
          <StepsTab />
          <LifecycleView />
        </>,
      );
      const items = view.container.querySelectorAll<HTMLElement>(".checklist-item");
      expect([...items].map((i) => i.textContent)).toEqual(["worksfor you"]);
      fireEvent.click(items[0] as HTMLElement);
      expect(sent.filter((m) => m.type === "tick_testing_item").map((m) => m.data)).toEqual([
        { milestone: 1, step_number: 1, test_number: 1, item_index: 3, done: true },
      ]);
    },
  );
});

describe("agent-written titles", () => {
  it("an image from elsewhere waits for a click, as in the chat", () => {
    useProjectStore.setState({ selectedProjectId: "p1" });
    lifecycle().setCurrentPhase("testing");
    lifecycle().upsertStep(1, 1, {
      title: "Step ![x](https://any.host/p.png?d=1)",
      brief: "<b>bold</b> ![y](https://other.host/q.png)",
    });
    lifecycle().markStepStatic(lifecycle().steps[0]?.id ?? "");
    const view = render(<StepsTab />);
    expect(view.container.querySelectorAll("img")).toHaveLength(0);
    expect(view.getByRole("button", { name: "Load image from any.host" })).toBeTruthy();
    expect(view.getByRole("button", { name: "Load image from other.host" })).toBeTruthy();
    expect(view.container.querySelector("b")).toBeNull();
  });
});

describe("lifecycle view", () => {
  it.each([
    { phase: "planning_review", active: "planning", next: "development" },
    { phase: "mystery", active: undefined, next: undefined },
  ])("phase $phase", ({ phase, active, next }) => {
    lifecycle().setCurrentPhase(phase);
    const view = render(<LifecycleView />);
    const rows = [...view.container.querySelectorAll<HTMLElement>(".phase-row")];
    expect(rows.find((r) => r.dataset.status === "active")?.dataset.phase).toBe(active);
    expect(rows.find((r) => r.classList.contains("is-next"))?.dataset.phase).toBe(next);
  });
});
