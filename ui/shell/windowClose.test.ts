import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DRAFTS_KEY, emptyDrafts, useDraftStore } from "../conversation/draftStore";
import { resetTokenStorageForTesting, storeTokens } from "../platform/tokenStorage";
import { useClosingStore } from "./closingStore";
import { deliverHostEvent, setHostTransportForTesting } from "./host";
import {
  closeMainWindow,
  closeOnQuit,
  destroyWindow,
  interceptClose,
  requestClose,
  TOKEN_WRITE_WAIT_LIMIT_MS,
} from "./windowClose";

/** Each host command with what the drafts key held when it was called. */
let calls: Array<{ command: string; storedDrafts: string | null }>;
let stops: Array<() => void>;

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  useDraftStore.setState({ drafts: emptyDrafts() });
  useClosingStore.setState({ closing: false });
  calls = [];
  setHostTransportForTesting({
    isNative: true,
    windowLabel: "main",
    invoke: (command) => {
      calls.push({ command, storedDrafts: localStorage.getItem(DRAFTS_KEY) });
      return Promise.resolve(null);
    },
  });
  stops = [interceptClose(), closeOnQuit(closeMainWindow)];
});

afterEach(() => {
  for (const stop of stops) stop();
  setHostTransportForTesting(undefined);
  vi.useRealTimers();
});

const destroyCalls = () => calls.filter((c) => c.command === "window_destroy");

describe("closing the main window", () => {
  it.each([
    ["the window's own close request", () => deliverHostEvent("window:close-requested", null)],
    ["the title bar's Close", requestClose],
  ])("%s starts the closing screen and leaves the window to it", (_name, close) => {
    close();
    expect(useClosingStore.getState().closing).toBe(true);
    expect(destroyCalls()).toEqual([]);
  });

  it.each([
    ["an orderly close", closeMainWindow],
    ["a quit", () => deliverHostEvent("app:quitting", {})],
  ])(
    "%s ends the session mark before the window goes, so the next start finds no crash",
    (_name, close) => {
      close();
      const ends = calls.map((c) => c.command).filter((c) => c !== "window_set_close_intercept");
      expect(ends).toEqual(["session_end", "window_destroy"]);
    },
  );

  it("told to quit, it writes the drafts and goes without the closing screen", () => {
    useDraftStore.getState().setChatText("p1", "typed before the signal");
    deliverHostEvent("app:quitting", {});
    expect(useClosingStore.getState().closing).toBe(false);
    const [destroy, ...more] = destroyCalls();
    expect(more).toEqual([]);
    expect(JSON.parse(destroy?.storedDrafts ?? "null")).toMatchObject({
      chatText: { p1: "typed before the signal" },
    });
  });

  it("a close request while closing closes at once, again with the drafts written", () => {
    useClosingStore.setState({ closing: true });
    calls = [];
    useDraftStore.getState().setChatText("p1", "late edit");
    deliverHostEvent("window:close-requested", null);
    expect(JSON.parse(destroyCalls()[0]?.storedDrafts ?? "null")).toMatchObject({
      chatText: { p1: "late edit" },
    });
  });
});

describe("closing with token writes still on their way to the host", () => {
  /** Host calls in order; credential writes finish only when the test says so. */
  let log: string[];
  let finishWrites: Array<() => void>;

  beforeEach(() => {
    resetTokenStorageForTesting();
    log = [];
    finishWrites = [];
    setHostTransportForTesting({
      isNative: true,
      windowLabel: "main",
      invoke: (command, args) => {
        if (!command.startsWith("credential_")) {
          log.push(command);
          return Promise.resolve(null);
        }
        return new Promise((resolve) =>
          finishWrites.push(() => {
            log.push(`${command} ${String(args.key)} done`);
            resolve(null);
          }),
        );
      },
    });
    // Swapping the transport dropped the listener the outer set-up installed.
    stops.push(interceptClose());
  });

  afterEach(() => resetTokenStorageForTesting());

  const settle = async () => {
    for (let i = 0; i < 10; i += 1) await Promise.resolve();
  };

  it("destroys the window only after a sign-in written just before the close has landed", async () => {
    storeTokens("tok", "ref");
    deliverHostEvent("window:close-requested", null);
    deliverHostEvent("window:close-requested", null);
    await settle();
    expect(log).not.toContain("window_destroy");
    finishWrites.shift()?.();
    await settle();
    expect(log).not.toContain("window_destroy");
    finishWrites.shift()?.();
    await settle();
    expect(log.filter((c) => c !== "window_set_close_intercept")).toEqual([
      "session_end",
      "credential_set norb_token done",
      "credential_set norb_refresh_token done",
      "window_destroy",
    ]);
  });

  it("a credential store that never answers does not keep the window open", async () => {
    storeTokens("tok", null);
    useClosingStore.setState({ closing: true });
    requestClose();
    await settle();
    expect(log).not.toContain("window_destroy");
    await vi.advanceTimersByTimeAsync(TOKEN_WRITE_WAIT_LIMIT_MS);
    expect(log).toContain("window_destroy");
  });
});

describe("a window that cannot be destroyed", () => {
  it("turns its close handling off before falling back to a plain close", async () => {
    const log: string[] = [];
    setHostTransportForTesting({
      isNative: true,
      windowLabel: "main",
      invoke: (command, args) => {
        log.push(
          command === "window_set_close_intercept" ? `${command} ${String(args.enabled)}` : command,
        );
        if (command === "window_destroy") return Promise.reject(new Error("gone wrong"));
        if (command === "window_close") {
          // The host hands the request back to the page only while interception is on.
          if (
            log.includes("window_set_close_intercept true") &&
            !log.includes("window_set_close_intercept false")
          ) {
            deliverHostEvent("window:close-requested", null);
          }
        }
        return Promise.resolve(null);
      },
    });
    stops.push(interceptClose());
    const errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
    await destroyWindow();
    expect(log.slice(1)).toEqual([
      "window_destroy",
      "window_set_close_intercept false",
      "window_close",
    ]);
    expect(useClosingStore.getState().closing).toBe(false);
    expect(errors).toHaveBeenCalledWith(
      "[ClosingScreen] destroy() failed, falling back to close():",
      expect.any(Error),
    );
  });
});
