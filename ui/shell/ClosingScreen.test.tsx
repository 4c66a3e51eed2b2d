import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useConversationStore } from "../conversation/conversationStore";
import { DRAFTS_KEY, emptyDrafts, useDraftStore } from "../conversation/draftStore";
import { resetEngineState } from "../engine/testSupport";
import { useDevStore } from "../workspace/devStore";
import { useSubagentStore } from "../workspace/subagentStore";
import { useTestSummaryStore } from "../workspace/testSummaryStore";
import { Modal } from "../platform/Modal";
import { holdKeysWhileClosing } from "./closingKeys";
import { useClosingStore } from "./closingStore";
import { ClosingScreenRoot } from "./ClosingScreen";
import { CLOSING_TOTAL_MS } from "./closingSequence";
import { setHostTransportForTesting } from "./host";
import { PENDING_NOTES_KEY } from "./pendingUpdateNotes";
import { shouldHandOver } from "./updateHandoff";
import { useUpdateStore } from "./updateStore";
import { requestClose } from "./windowClose";

const initialUpdate = useUpdateStore.getState();

/** Each host command, with the drafts and update notes stored when it was called. */
let calls: Array<{ command: string; args: Record<string, unknown>; drafts: unknown }>;
let updaterFails: boolean;

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  resetEngineState();
  useUpdateStore.setState(initialUpdate, true);
  useDraftStore.setState({ drafts: emptyDrafts() });
  useClosingStore.setState({ closing: false });
  calls = [];
  updaterFails = false;
  setHostTransportForTesting({
    isNative: true,
    windowLabel: "main",
    invoke: (command, args) => {
      calls.push({ command, args, drafts: JSON.parse(localStorage.getItem(DRAFTS_KEY) ?? "null") });
      if (command === "run_updater" && updaterFails) {
        return Promise.reject(new Error("Refused: installer is outside the updates directory"));
      }
      return Promise.resolve(null);
    },
  });
});

afterEach(() => {
  setHostTransportForTesting(undefined);
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const commands = () => calls.map((c) => c.command);
const stepText = () =>
  document.querySelector("[data-testid=step-text] .is-entering")?.textContent ?? null;

async function advance(ms: number): Promise<void> {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

function startClosing(): void {
  render(<ClosingScreenRoot />);
  act(() => requestClose());
}

describe("closing with nothing running", () => {
  it("saves in steps for 1720 ms, then destroys the window 200 ms later with the drafts written", async () => {
    useDraftStore.getState().setChatText("p1", "half a thought");
    startClosing();
    const seen: Array<[number, string | null]> = [];
    for (const at of [0, 350, 700, 1020, 1340]) {
      await advance(at - (seen.at(-1)?.[0] ?? 0));
      seen.push([at, stepText()]);
    }
    expect(seen).toEqual([
      [0, "Saving question drafts"],
      [350, "Saving chat input"],
      [700, "Saving attachments"],
      [1020, "Saving sidebar state"],
      [1340, "Closing"],
    ]);
    expect(JSON.parse(localStorage.getItem(DRAFTS_KEY) ?? "null")).toMatchObject({
      chatText: { p1: "half a thought" },
    });
    await advance(CLOSING_TOTAL_MS - 1340);
    expect(screen.getByTestId("closing-screen").className).toContain("is-fading");
    expect(commands()).not.toContain("window_destroy");
    await advance(199);
    expect(commands()).not.toContain("window_destroy");
    await advance(1);
    expect(commands().filter((c) => c === "session_end" || c === "window_destroy")).toEqual([
      "session_end",
      "window_destroy",
    ]);
  });
});

describe("closing while an agent works", () => {
  it.each([
    ["the chat streams a reply", () => useConversationStore.setState({ streamingMessageId: "m1" })],
    ["the developer runs", () => useDevStore.setState({ devAgentRunning: true })],
    ["a sub-agent runs", () => useSubagentStore.setState({ running: [{ id: "s1" }] })],
    ["the test agent is active", () => useTestSummaryStore.setState({ active: true })],
  ])("when %s, asks first; Stay keeps the window and a later Close asks again", async (_, work) => {
    work();
    startClosing();
    expect(screen.getByText("Agent running")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Stay in NORB" }));
    expect(useClosingStore.getState().closing).toBe(false);
    await advance(5000);
    expect(commands()).not.toContain("window_destroy");
    act(() => requestClose());
    expect(screen.getByText("Agent running")).toBeTruthy();
  });

  it("Close Anyway runs the saving steps and closes", async () => {
    useDevStore.setState({ devAgentRunning: true });
    startClosing();
    fireEvent.click(screen.getByRole("button", { name: "Close Anyway" }));
    expect(stepText()).toBe("Saving question drafts");
    await advance(CLOSING_TOTAL_MS + 200);
    expect(commands()).toContain("window_destroy");
  });
});

describe("closing over an open dialog", () => {
  it("takes the keyboard from the dialog beneath, and gives focus back when the user stays", () => {
    const stopHolding = holdKeysWhileClosing();
    const dismissed = vi.fn();
    useDevStore.setState({ devAgentRunning: true });
    render(
      <>
        <Modal closing={false} onBackdrop={dismissed} label="Two-factor">
          <input aria-label="Code" />
        </Modal>
        <ClosingScreenRoot />
      </>,
    );
    const field = screen.getByRole("textbox", { name: "Code" });
    field.focus();
    act(() => requestClose());
    const stay = screen.getByRole("button", { name: "Stay in NORB" });
    expect(document.activeElement).toBe(stay);

    // The dialog's own keys: Escape would close it, Tab and focus-in would pull focus back in.
    fireEvent.keyDown(stay, { key: "Escape" });
    fireEvent.keyDown(stay, { key: "Tab" });
    screen.getByRole("button", { name: "Close Anyway" }).focus();
    expect(dismissed).not.toHaveBeenCalled();
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "Close Anyway" }));

    fireEvent.click(stay);
    expect(document.activeElement).toBe(field);
    fireEvent.keyDown(field, { key: "Escape" });
    expect(dismissed).toHaveBeenCalledTimes(1);
    stopHolding();
  });
});

describe("handing over a downloaded update", () => {
  const ready = {
    status: "ready",
    installerPath: "/data/updates/norb-0.3.0.run",
    version: "0.3.0",
    appVersion: "0.2.26",
    testFlow: false,
  };

  it.each([
    [{}, true],
    [{ status: "downloading" }, false],
    [{ installerPath: null }, false],
    [{ version: "0.2.26" }, false],
    [{ version: "0.2.26", testFlow: true }, true],
    [{ appVersion: null }, true],
    [{ version: null }, true],
  ])("%o over a ready 0.3.0 for 0.2.26 → %s", (change, expected) => {
    expect(shouldHandOver({ ...ready, ...change })).toBe(expected);
  });

  it("writes the notes, starts the updater, then destroys the window", async () => {
    useUpdateStore.setState({ ...ready, notes: "# New\n- faster" });
    startClosing();
    await advance(CLOSING_TOTAL_MS + 200);
    expect(commands().filter((c) => c === "run_updater" || c === "window_destroy")).toEqual([
      "run_updater",
      "window_destroy",
    ]);
    expect(calls.find((c) => c.command === "run_updater")?.args).toEqual({
      installerPath: ready.installerPath,
    });
    expect(JSON.parse(localStorage.getItem(PENDING_NOTES_KEY) ?? "null")).toEqual({
      version: "0.3.0",
      notes: "# New\n- faster",
    });
  });

  it("a refused hand-off is logged, leaves no notes behind and still closes", async () => {
    updaterFails = true;
    const errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
    useUpdateStore.setState({ ...ready, notes: "notes" });
    startClosing();
    await advance(CLOSING_TOTAL_MS + 200);
    expect(errors).toHaveBeenCalledWith(
      "[ClosingScreen] run_updater failed:",
      "Refused: installer is outside the updates directory",
    );
    expect(localStorage.getItem(PENDING_NOTES_KEY)).toBeNull();
    expect(commands()).toContain("window_destroy");
  });
});
