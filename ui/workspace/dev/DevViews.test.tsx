import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useConnectionStore } from "../../engine/connectionStore";
import { dispatch } from "../../engine/dispatcher";
import { setCurrentSocket } from "../../engine/socket";
import { recordingSocket, resetEngineState } from "../../engine/testSupport";
import { useProjectStore } from "../../platform/projectStore";
import { useDevLayoutStore } from "../devLayoutStore";
import { useDevStore } from "../devStore";
import { useSubagentStore } from "../subagentStore";
import { DevDock } from "./DevDock";
import { DevStream } from "./DevStream";
import { useLifecycleStore } from "../lifecycleStore";
import { SubagentPanel, SubagentStreamView, SubagentsButton } from "./SubagentViews";

const E = "\u001b";
let sent: Array<{ type: string; data?: Record<string, unknown> }>;

function feed(messages: Array<[string, string | undefined, Record<string, unknown>]>) {
  act(() => {
    for (const [type, agent, data] of messages) {
      dispatch(agent ? { type, agent, data } : { type, data });
    }
  });
}

/** A developer run in flight: reasoning, a written file, a coloured command still running. */
const RUN: Array<[string, string | undefined, Record<string, unknown>]> = [
  ["agent_start", "dev", { run_id: "run-7" }],
  ["dev_status", "dev", { status: "dev_starting", span_started_at: 1_000 }],
  ["dev_status", "dev", { status: "step_starting", step_number: 2, step_title: "Login" }],
  ["token", "dev", { text: "Plan the form.", is_reasoning: true }],
  ["tool_call_start", "dev", { call_id: "w", tool_name: "create_file", label: "Writing src/a.ts" }],
  [
    "tool_call_result",
    "dev",
    {
      call_id: "w",
      tool_name: "create_file",
      tool_meta: {
        kind: "write",
        filePath: "src/a.ts",
        lineCount: 2,
        preview: ["const a = 1;", "a;"],
      },
    },
  ],
  [
    "tool_call_start",
    "dev",
    {
      call_id: "b",
      tool_name: "run_command",
      label: "Running npm test",
      command_info: { command: "npm test", timeout_s: 60 },
    },
  ],
  ["command_output", "dev", { call_id: "b", chunk: `${E}[32mpass` }],
  ["command_output", "dev", { call_id: "b", chunk: `ed${E}[0m <ok>\n` }],
];

beforeEach(() => {
  resetEngineState();
  sent = [];
  setCurrentSocket(recordingSocket(sent));
  useConnectionStore.getState().setConnected(true);
  useProjectStore.setState({ selectedProjectId: "p1" });
});
afterEach(() => {
  cleanup();
  setCurrentSocket(null);
  vi.useRealTimers();
});

describe("developer views", () => {
  it("the dock shows the run and its Cancel sends cancel for the developer", () => {
    useDevLayoutStore.getState().setLayout("dock");
    render(<DevDock />);
    feed(RUN);
    expect(screen.getByTestId("dev-dock").className).toContain("is-open");
    fireEvent.click(screen.getByRole("tab", { name: "Activity" }));
    expect(screen.getByTestId("dev-activities").textContent).toContain("Write");
    fireEvent.click(screen.getByText("Cancel"));
    expect(sent).toContainEqual({ type: "cancel", data: { agent: "dev" } });
  });

  it("a paused run offers Continue and Stop with its run id; Stop clears the line at once", () => {
    useDevLayoutStore.getState().setLayout("dock");
    render(<DevDock />);
    feed([
      ...RUN,
      ["agent_paused", undefined, { agent: "dev", run_id: "run-7", cause: "round_cap" }],
    ]);
    expect(screen.getByTestId("dev-status").textContent).toContain(
      "round cap reached — the build hit its safety ceiling",
    );
    expect(screen.queryByText("Cancel")).toBeNull();
    fireEvent.click(screen.getByText("Continue"));
    fireEvent.click(screen.getByText("Stop"));
    expect(sent.slice(-2)).toEqual([
      { type: "agent_resume", data: { run_id: "run-7" } },
      { type: "agent_stop", data: { run_id: "run-7" } },
    ]);
    expect(screen.queryByText("Continue")).toBeNull();
  });

  it.each([
    ["the dock", () => render(<DevDock />)],
    ["the stream", () => render(<DevStream />)],
  ])("%s's retry line reads as the chat's, and its click shows the full error", (_, show) => {
    vi.useFakeTimers({ now: 100_000 });
    useDevLayoutStore.getState().setLayout("dock");
    show();
    const detail = `ECONNRESET ${"x".repeat(100)}`;
    feed([
      ...RUN,
      [
        "agent_retry",
        undefined,
        { agent: "dev", attempt: 2, maxRetries: 5, delayMs: 3000, error: "overloaded", detail },
      ],
    ]);
    const line = screen.getByTitle("Click for the full error");
    expect(line.textContent).toContain(`${detail.slice(0, 80)}…`);
    expect(line.textContent).toContain("Attempt 2/5");
    act(() => vi.advanceTimersByTime(1));
    expect(line.textContent).toContain("(3s)");
    fireEvent.click(line);
    expect(screen.getByRole("dialog", { name: "Agent error" }).textContent).toContain(detail);
  });

  it("a finished background command keeps the time it ran, however late it is drawn", () => {
    vi.useFakeTimers({ now: 0 });
    feed([
      ["agent_start", "dev", { run_id: "run-8" }],
      [
        "tool_call_start",
        "dev",
        { call_id: "s", tool_name: "run_command", label: "Running npm run dev" },
      ],
      [
        "tool_call_result",
        "dev",
        { call_id: "s", tool_name: "run_command", tool_meta: { backgrounded: true } },
      ],
    ]);
    vi.setSystemTime(12_300);
    feed([["command_background_ended", "dev", { call_id: "s", exit_code: 0 }]]);
    vi.setSystemTime(95_000);
    render(<DevStream />);
    act(() => vi.advanceTimersByTime(20));
    expect(document.querySelector(".sr-term .sr-time")?.textContent).toBe("12.3s");
  });

  it("the dock's edge follows the pointer while dragged, without the opening's easing", () => {
    useDevLayoutStore.getState().setLayout("dock");
    useDevStore.setState({ devPhaseActive: true });
    HTMLElement.prototype.setPointerCapture = () => undefined;
    render(<DevDock />);
    const dock = screen.getByTestId("dev-dock");
    const edge = screen.getByRole("separator", { name: "Resize the developer dock" });
    fireEvent.pointerDown(edge, { clientY: 500, pointerId: 1 });
    expect(dock.classList).toContain("is-resizing");
    fireEvent.pointerMove(edge, { clientY: 450, pointerId: 1 });
    fireEvent.pointerUp(edge, { pointerId: 1 });
    expect(dock.classList).not.toContain("is-resizing");
  });

  it("the stream tells the step, colours the output and retries after an error", async () => {
    render(<DevStream />);
    feed(RUN);
    await act(() => new Promise((resolve) => requestAnimationFrame(resolve)));
    expect(screen.getByTestId("dev-stream-state").textContent).toBe("Step 2 · Login");
    const output = document.querySelector(".sr-term__output");
    expect(output?.textContent).toBe("passed <ok>");
    expect(output?.querySelector("span[style]")?.outerHTML).toBe(
      '<span style="color:#98c379">passed</span>',
    );
    feed([["dev_status", "dev", { status: "dev_error" }]]);
    fireEvent.click(screen.getByText("Try again"));
    expect(sent).toContainEqual({ type: "retry_dev", data: { project_id: "p1" } });
    expect(screen.getByTestId("dev-stream-state").textContent).toBe("Stopped");
  });

  it("the sub-agent button counts helpers, Kill sends subagent_kill, the last end closes the panel", () => {
    render(
      <>
        <SubagentsButton />
        <SubagentPanel />
      </>,
    );
    feed([
      [
        "subagent_started",
        undefined,
        { id: "h1", parent: "main", prompt: "a\n  b", started_at: Date.now() },
      ],
      ["subagent_started", undefined, { id: "h2", parent: "ta" }],
    ]);
    fireEvent.click(screen.getByText("2 sub-agents running"));
    expect(screen.getByText("spawned by Main Agent")).toBeTruthy();
    expect(screen.getByText("spawned by a testing agent")).toBeTruthy();
    fireEvent.click(screen.getAllByText("Kill")[0] as HTMLElement);
    expect(sent).toContainEqual({ type: "subagent_kill", data: { id: "h1" } });
    feed([["subagent_ended", undefined, { id: "h1" }]]);
    expect(screen.getByText("1 sub-agent running")).toBeTruthy();
    feed([["subagent_ended", undefined, { id: "h2" }]]);
    expect(useSubagentStore.getState().panelOpen).toBe(false);
    expect(screen.queryByTestId("subagents-button")).toBeNull();
    expect(useDevStore.getState().devAgentRunning).toBe(false);
  });

  it.each([
    { target: "main", overlay: true },
    { target: "dev", overlay: false },
  ])(
    "a $target compaction covers the dock with the chat's card: $overlay",
    ({ target, overlay }) => {
      vi.useFakeTimers();
      useDevLayoutStore.getState().setLayout("dock");
      render(<DevDock />);
      feed([
        ...RUN,
        [
          "compact_started",
          undefined,
          { target, compact_id: "k1", models: { claude: { pct: 84 } }, target_pct: 70 },
        ],
      ]);
      const card = () => screen.queryByTestId("dev-dock-compaction");
      expect(card() !== null).toBe(overlay);
      if (!overlay) return;
      expect(card()?.textContent).toContain("Compacting context…");
      expect(card()?.textContent).toContain("84%");
      feed([["compact_done", undefined, { target, compact_id: "k1", models: { claude: 41 } }]]);
      expect(card()?.textContent).toContain("Context compacted");
      expect(card()?.textContent).toContain("41%");
      act(() => vi.advanceTimersByTime(2300));
      expect(card()).toBeNull();
    },
  );

  const OPEN_BATCH: [string, string | undefined, Record<string, unknown>] = [
    "questions_open",
    undefined,
    {
      target: "dev",
      batch_id: "b1",
      blocking: true,
      questions: [{ id: "port", type: "text", question: "Which port?" }],
    },
  ];

  it.each([
    { where: "dock", view: () => <DevDock /> },
    { where: "stream", view: () => <DevStream /> },
  ])("the $where form reads Submitting… for 600 ms and sends once", async ({ where, view }) => {
    useDevLayoutStore.getState().setLayout("dock");
    render(view());
    feed([...RUN, OPEN_BATCH]);
    if (where === "dock") fireEvent.click(screen.getByRole("tab", { name: "Questions" }));
    else await act(() => new Promise((resolve) => requestAnimationFrame(resolve)));
    vi.useFakeTimers();
    fireEvent.change(screen.getByLabelText("Which port?"), { target: { value: "8080" } });
    fireEvent.click(screen.getByRole("button", { name: "Submit" }));
    const button = screen.getByRole("button", { name: "Submitting…" });
    expect(button).toHaveProperty("disabled", true);
    fireEvent.click(button);
    expect(sent.filter((m) => m.type === "submit_questions")).toEqual([
      {
        type: "submit_questions",
        data: { batch_id: "b1", answers: { port: { selected: [], text: "8080", note: "" } } },
      },
    ]);
    expect(screen.getByLabelText("Which port?")).toHaveProperty("readOnly", true);
    act(() => vi.advanceTimersByTime(599));
    expect(screen.queryByText("Submitting…")).not.toBeNull();
    act(() => vi.advanceTimersByTime(1));
    expect(screen.queryByText("Submitting…")).toBeNull();
    expect(screen.queryByText("Submit")).toBeNull();
    expect(document.querySelector(`[data-batch="b1"]`)?.textContent).toContain("ANSWERED");
  });

  it("the dock and the stream share one copy of the answers: typed in one, submitted from the other", async () => {
    useDevLayoutStore.getState().setLayout("dock");
    const { container } = render(
      <>
        <div data-testid="stream">
          <DevStream />
        </div>
        <div data-testid="dock">
          <DevDock />
        </div>
      </>,
    );
    feed([...RUN, OPEN_BATCH]);
    fireEvent.click(screen.getByRole("tab", { name: "Questions" }));
    await act(() => new Promise((resolve) => requestAnimationFrame(resolve)));
    const inStream = screen.getByTestId("stream").querySelector<HTMLElement>(".devq");
    const inDock = screen.getByTestId("dock").querySelector<HTMLElement>(".devq");
    expect(inStream && inDock).toBeTruthy();
    const field = (root: HTMLElement) => root.querySelector<HTMLInputElement>("input, textarea");
    fireEvent.change(field(inStream as HTMLElement) as Element, { target: { value: "8080" } });
    expect(field(inDock as HTMLElement)?.value).toBe("8080");
    const submit = Array.from((inDock as HTMLElement).querySelectorAll("button")).find(
      (b) => b.textContent === "Submit",
    );
    fireEvent.click(submit as Element);
    expect(sent.filter((m) => m.type === "submit_questions")).toEqual([
      {
        type: "submit_questions",
        data: { batch_id: "b1", answers: { port: { selected: [], text: "8080", note: "" } } },
      },
    ]);
    expect(container.textContent).toContain("ANSWERED");
  });
});

describe("a helper's stream view", () => {
  it.each([
    { what: "a helper that never had a label", first: {}, title: "Sub-agent" },
    {
      what: "a helper whose label a snapshot left out",
      first: { skill_label: "Tests" },
      title: "Tests",
    },
  ])("$what", ({ first, title }) => {
    feed([["subagent_started", undefined, { id: "s1", ...first }]]);
    act(() => useLifecycleStore.getState().setViewedSubId("s1"));
    render(<SubagentStreamView />);
    feed([["project_state", undefined, { subagents: [{ id: "s1" }] }]]);
    expect(screen.getByTestId("subagent-stream").textContent).toContain(title);
  });
});
