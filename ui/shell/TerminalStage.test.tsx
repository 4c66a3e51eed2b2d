import { fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useDevStore, type CommandSession } from "../workspace/devStore";
import { draggedFlex, TerminalStage } from "./TerminalStage";
import { AGENT_PANE_ID, useTerminalStore } from "./terminalStore";

const sent = vi.hoisted(() => [] as string[]);
vi.mock("../engine/outbound", () => ({
  sendCancelCommand: (id: string) => sent.push(id),
}));

const NOW = 1_000_000;

function showAgent(sessions: CommandSession[], running = false) {
  useDevStore.setState({ devTerminalSessions: sessions, devAgentRunning: running });
  useTerminalStore.getState().loadForProject("p");
  useTerminalStore.getState().focusAgentInstance();
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(NOW);
  sent.length = 0;
});

afterEach(() => {
  vi.useRealTimers();
  useDevStore.setState({ devTerminalSessions: [], devAgentRunning: false });
  useTerminalStore.setState({ projectId: null, byProject: {}, mounted: {} });
});

describe("terminal stage", () => {
  it("says so when there is nothing to show", () => {
    useTerminalStore.getState().loadForProject("p");
    render(<TerminalStage />);
    expect(screen.getByText("No terminals open.")).toBeTruthy();
  });

  it.each([
    ["a long command offers Cancel", { startTime: NOW - 12_000 }, "Cancel", "Cancel this command"],
    [
      "a background process offers Stop",
      { startTime: NOW - 1000, backgrounded: true },
      "Stop",
      "Stop this background process",
    ],
  ])("the Dev agent's terminal: %s", (_, fields, label, title) => {
    showAgent([{ id: "call-1", command: "npm run dev", output: "", ...fields }], true);
    render(<TerminalStage />);
    expect(useTerminalStore.getState().byProject.p?.activePaneId).toBe(AGENT_PANE_ID);
    const button = screen.getByRole("button", { name: label });
    expect(button.getAttribute("title")).toBe(title);
    fireEvent.click(button);
    expect(sent).toEqual(["call-1"]);
  });

  it("shows how commands ended, with their output free of escape codes", () => {
    showAgent([
      {
        id: "a",
        command: "npm test",
        output: "\u001b[?25lok\u001b[?25h",
        startTime: NOW - 3000,
        endTime: NOW - 1500,
        exitCode: 0,
      },
      {
        id: "b",
        command: "npm run lint",
        output: "",
        startTime: NOW - 1000,
        endTime: NOW,
        exitCode: 2,
      },
      { id: "c", command: "sleep 99", output: "", startTime: NOW - 900, exitCode: null },
      { id: "d", command: "echo quick", output: "", startTime: NOW - 500 },
    ]);
    const { container } = render(<TerminalStage />);
    const text = container.querySelector(".terminal-agent")?.textContent ?? "";
    expect(text).toContain("PS> npm test✓ 1.5s");
    expect(text).toContain("ok");
    expect(text).not.toContain("[?25l");
    expect(text).toContain("✗ exit 2");
    expect(text).toContain("■ stopped");
    // A young foreground command cannot be cancelled yet.
    expect(screen.queryByRole("button", { name: "Cancel" })).toBeNull();
  });
});

describe("divider drag", () => {
  it.each([
    ["moves flex by the group's pixels per flex", 1, 2, 100, 400, 2, 1.5],
    ["keeps the left pane from vanishing", 1, 2, -1000, 400, 2, 0.15],
    ["keeps the right pane from vanishing", 1, 2, 1000, 400, 2, 1.85],
  ])("%s", (_, start, pair, dx, width, groupFlex, expected) => {
    expect(draggedFlex(start, pair, dx, width, groupFlex)).toBeCloseTo(expected);
  });
});
