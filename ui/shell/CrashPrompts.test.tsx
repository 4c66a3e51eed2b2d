import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useConnectionStore } from "../engine/connectionStore";
import {
  CRASH_QUEUE_KEY,
  initCrashReporter,
  resetCrashReporterForTesting,
  SESSION_ACTIVE_KEY,
} from "../platform/crashReporter";
import { resetTokenStorageForTesting, storeTokens } from "../platform/tokenStorage";
import { CrashBoundary } from "./CrashBoundary";
import { CrashPrompts } from "./CrashPrompts";
import { ENGINE_DOWN_PROMPT_MS, PROMPT_DONE_MS, useCrashPromptStore } from "./crashPromptStore";

const initialPrompts = useCrashPromptStore.getState();
const ENGINE_DOWN = /Lost connection to the NORB engine/;
const UNCLEAN = "NORB closed unexpectedly last time. Send a crash report to help us fix it?";

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  resetTokenStorageForTesting();
  resetCrashReporterForTesting();
  useCrashPromptStore.setState(initialPrompts, true);
  useConnectionStore.setState({ connected: false });
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const queued = () =>
  JSON.parse(localStorage.getItem(CRASH_QUEUE_KEY) ?? "[]") as Array<{
    kind: string;
    error: { message: string; stack: string };
  }>;

async function advance(ms: number): Promise<void> {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

const link = (connected: boolean) =>
  act(() => useConnectionStore.getState().setConnected(connected));

describe("engine-down prompt", () => {
  it("never shows for a link that was never open", async () => {
    render(<CrashPrompts />);
    await advance(ENGINE_DOWN_PROMPT_MS * 2);
    expect(screen.queryByText(ENGINE_DOWN)).toBeNull();
  });

  it("shows after 6 s down, not after 5 s; Dismiss holds for the outage only", async () => {
    render(<CrashPrompts />);
    link(true);
    link(false);
    await advance(5000);
    link(true);
    await advance(5000);
    expect(screen.queryByText(ENGINE_DOWN)).toBeNull();

    link(false);
    await advance(ENGINE_DOWN_PROMPT_MS);
    expect(screen.getByText(ENGINE_DOWN)).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Dismiss" }));
    link(false);
    await advance(ENGINE_DOWN_PROMPT_MS * 2);
    expect(screen.queryByText(ENGINE_DOWN)).toBeNull();

    link(true);
    link(false);
    await advance(ENGINE_DOWN_PROMPT_MS);
    expect(screen.getByText(ENGINE_DOWN)).toBeTruthy();
    link(true);
    expect(screen.queryByText(ENGINE_DOWN)).toBeNull();
  });
});

describe("unclean-shutdown prompt", () => {
  it("offers a report after an unclean exit; signed out it is queued and the prompt goes", async () => {
    localStorage.setItem(SESSION_ACTIVE_KEY, "1");
    initCrashReporter();
    render(<CrashPrompts />);
    await advance(0);
    expect(screen.getByText(UNCLEAN)).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Send report" }));
    expect(screen.getByRole("button", { name: "Sending…" })).toBeTruthy();
    await advance(0);
    expect(screen.getByRole("button", { name: "Queued ✓" })).toBeTruthy();
    expect(queued()).toEqual([
      expect.objectContaining({
        kind: "unclean_shutdown",
        error: { message: "App closed unexpectedly (froze or was killed).", stack: "" },
      }),
    ]);
    await advance(PROMPT_DONE_MS);
    expect(screen.queryByText(UNCLEAN)).toBeNull();
  });

  it("is not offered after an orderly end", async () => {
    initCrashReporter();
    render(<CrashPrompts />);
    await advance(0);
    expect(screen.queryByText(UNCLEAN)).toBeNull();
  });
});

describe("crash screen", () => {
  function Broken(): never {
    throw new Error("cannot read 'map' of undefined");
  }

  it.each([
    ["signed out", false, "You're signed out — the report will send once you sign in."],
    [
      "signed in, with the platform out of reach",
      true,
      "The report could not be sent now — it will be sent later.",
    ],
  ])("replaces a failed view and queues its report %s", async (_name, signedIn, note) => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    vi.spyOn(globalThis, "fetch").mockRejectedValue(new TypeError("Failed to fetch"));
    if (signedIn) storeTokens("nat_stored", "natr_stored");
    render(
      <CrashBoundary>
        <Broken />
      </CrashBoundary>,
    );
    expect(screen.getByText("NORB hit a problem")).toBeTruthy();
    expect(screen.getByText("cannot read 'map' of undefined")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Reload" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Send crash report" }));
    expect(screen.getByRole("button", { name: "Sending…" })).toBeTruthy();
    await advance(0);
    expect(screen.getByRole("button", { name: "Queued ✓" })).toHaveProperty("disabled", true);
    expect(document.querySelector(".crash-screen__note")?.textContent).toBe(note);
    const [report] = queued();
    expect(report?.kind).toBe("webview_error");
    expect(report?.error.message).toBe("cannot read 'map' of undefined");
    expect(report?.error.stack).toMatch(/\n--- component stack ---\n[\s\S]*Broken/);
  });
});
