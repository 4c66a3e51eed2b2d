import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { toTimeline } from "../../engine/records";
import { setCurrentSocket } from "../../engine/socket";
import { recordingSocket, resetEngineState } from "../../engine/testSupport";
import { dispatch } from "../../engine/dispatcher";
import { useLifecycleStore } from "../lifecycleStore";
import { useVersionsStore } from "../versionsStore";
import { BUSY_TOOLTIP, VersionsWindow } from "./VersionsWindow";

const at = (minute: number) => new Date(2025, 2, 1, 10, minute).toISOString();
let sent: Array<{ type: string; data?: unknown }>;

function timeline(agentsBusy = false) {
  useVersionsStore.getState().setTimeline(
    toTimeline({
      points: [
        { id: "p1", title: "Plan", created_at: at(1), anchor_message_id: "m1", kind: "planner" },
        {
          id: "p2",
          title: "Step 1",
          created_at: at(3),
          anchor_message_id: "m2",
          kind: "dev",
          has_changes: true,
          lines_added: 24,
          lines_removed: 1,
          files_changed: 3,
        },
      ],
      messages: [
        { id: "m1", role: "user", created_at: at(0), content: "a notes app" },
        { id: "m2", role: "assistant", created_at: at(2), content: "Step 1 is done." },
      ],
      current_point_id: null,
      agents_busy: agentsBusy,
    }),
  );
}

const row = (title: string) => screen.getByText(title).closest(".vt-row") as HTMLElement;

beforeEach(() => {
  sent = [];
  setCurrentSocket(recordingSocket(sent));
});
afterEach(() => {
  setCurrentSocket(null);
  resetEngineState();
});

describe("the versions window", () => {
  it("shows the rewind's impact, asks first, then waits and hands over once it starts", () => {
    const started = vi.fn();
    timeline();
    render(<VersionsWindow onRewindStarted={started} />);
    expect(row("Step 1").textContent).toContain("current");
    expect(row("Step 1").textContent).toContain("+24 −1 · 3 files");
    fireEvent.click(row("Plan").querySelector(".vt-row__main") as Element);
    expect(row("Plan").textContent).toContain("1 point moves to Abandoned — rewindable anytime.");
    expect(screen.getByTestId("rewind-boundary")).toBeTruthy();

    fireEvent.click(screen.getByRole("button", { name: "Rewind here" }));
    expect(screen.getByRole("dialog").textContent).toContain(
      "Rewind files, chat and plan to Plan? NORB will reload.",
    );
    fireEvent.click(screen.getByRole("button", { name: "Rewind" }));
    expect(sent).toEqual([{ type: "rewind_request", data: { point_id: "p1" } }]);
    expect(
      (screen.getByRole("button", { name: "Rewind here" }) as HTMLButtonElement).disabled,
    ).toBe(true);

    expect(started).not.toHaveBeenCalled();
    act(() => useVersionsStore.getState().setOverlayPct(10));
    expect(started).toHaveBeenCalledTimes(1);
  });

  it("keeps the hovered point's phase in the lifecycle while the project's phase moves on", () => {
    window.location.hash = "#versions";
    vi.stubGlobal("CSS", { escape: (text: string) => text }); // the hover scrolls the chat to it
    useVersionsStore.getState().setTimeline(
      toTimeline({
        points: [
          {
            id: "p1",
            title: "Plan",
            created_at: at(1),
            anchor_message_id: "m1",
            phase: "planning",
          },
        ],
        messages: [{ id: "m1", role: "user", created_at: at(0), content: "a notes app" }],
        current_phase: "design",
      }),
    );
    render(<VersionsWindow onRewindStarted={vi.fn()} />);
    const shown = () => useLifecycleStore.getState().currentPhase;
    expect(shown()).toBe("design");
    fireEvent.mouseEnter(row("Plan"));
    expect(shown()).toBe("planning");
    act(() => dispatch({ type: "phase_change", data: { phase: "development" } }));
    expect(shown()).toBe("planning");
    fireEvent.mouseLeave(row("Plan").closest(".vt-list") as Element);
    expect(shown()).toBe("development");
    window.location.hash = "";
    vi.unstubAllGlobals();
  });

  it("an error gives the button back and shows in the head", () => {
    timeline();
    render(<VersionsWindow onRewindStarted={vi.fn()} />);
    fireEvent.click(row("Plan").querySelector(".vt-row__main") as Element);
    act(() => useVersionsStore.getState().beginRewind());
    act(() =>
      useVersionsStore.getState().setWindowError("Stop the running agents before rewinding."),
    );
    expect(screen.getByRole("alert").textContent).toBe("Stop the running agents before rewinding.");
    expect(
      (screen.getByRole("button", { name: "Rewind here" }) as HTMLButtonElement).disabled,
    ).toBe(false);
  });

  it("keeps Rewind here disabled while an agent runs, and says why", () => {
    timeline(true);
    render(<VersionsWindow onRewindStarted={vi.fn()} />);
    fireEvent.click(row("Plan").querySelector(".vt-row__main") as Element);
    const button = screen.getByRole("button", { name: "Rewind here" }) as HTMLButtonElement;
    expect(button.disabled).toBe(true);
    expect((button.parentElement as HTMLElement).title).toBe(BUSY_TOOLTIP);
  });

  it("offers Git back when it is missing and shows the download", () => {
    timeline();
    act(() => useVersionsStore.setState({ gitAvailable: false }));
    render(<VersionsWindow onRewindStarted={vi.fn()} />);
    fireEvent.click(screen.getByRole("button", { name: "Restore Git" }));
    expect(sent).toEqual([{ type: "versions_restore_request" }]);
    act(() =>
      useVersionsStore
        .getState()
        .setRestoreProgress({ phase: "downloading", received: 19, total: 38 }),
    );
    expect(screen.getByTestId("git-missing").textContent).toContain("Downloading Git… 50%");
  });
});
