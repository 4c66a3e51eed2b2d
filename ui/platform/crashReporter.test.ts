import { afterAll, afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setHostTransportForTesting } from "../shell/host";
import type { CrashBundle, CrashKind } from "./crashReporter";
import { startSimPlatform, type SimServer } from "./testPlatform";

// The platform address is fixed when the UI is built, so the modules load after the stand-in runs.
const sim: SimServer = await startSimPlatform();
vi.stubEnv("VITE_NORB_PLATFORM_URL", `${sim.url}/`);
const reporter = await import("./crashReporter");
const tokens = await import("./tokenStorage");
const { supportApi } = await import("./api");
const { sendAgentErrorReport } = await import("../conversation/crashReport");

const { CRASH_QUEUE_KEY, SESSION_ACTIVE_KEY } = reporter;

interface StoredReport {
  bundle: CrashBundle;
}

const received = async () =>
  (await sim.control<{ reports: StoredReport[] }>("/__sim/crash-reports")).reports.map(
    (r) => r.bundle,
  );

const queue = () =>
  JSON.parse(localStorage.getItem(CRASH_QUEUE_KEY) ?? "[]") as Array<{
    error: { message: string };
  }>;
const queuedMessages = () => queue().map((b) => b.error.message);

/** A host whose credential store holds `token`, answering after a moment like the real one. */
function host(token: string | null, answers: Record<string, unknown> = {}): void {
  setHostTransportForTesting({
    isNative: true,
    windowLabel: "main",
    invoke: async (command, args) => {
      await new Promise((resolve) => setTimeout(resolve, 5));
      if (command === "credential_get") return args.key === "norb_token" ? token : null;
      if (command in answers) return answers[command];
      throw new Error(`${command} failed`);
    },
  });
}

async function signedInToken(): Promise<string> {
  const { code } = await sim.control<{ code: string }>("/__sim/codes", {
    email: "demo@norb.test",
  });
  const response = await fetch(`${sim.url}/auth/exchange`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ code }),
  });
  return ((await response.json()) as { access_token: string }).access_token;
}

const bundle = (message: string, kind: CrashKind = "engine_down") =>
  reporter.buildCrashBundle(kind, { message, stack: "" });

beforeEach(async () => {
  await sim.control("/__sim/reset", {});
  localStorage.clear();
  tokens.resetTokenStorageForTesting();
  reporter.resetCrashReporterForTesting();
});

afterEach(() => {
  vi.restoreAllMocks();
  setHostTransportForTesting(undefined);
});

afterAll(async () => {
  await sim.stop();
});

describe("building a bundle", () => {
  it("falls back for every part the host cannot give", async () => {
    host(null);
    expect(await reporter.buildCrashBundle("unclean_shutdown")).toMatchObject({
      app_version: "0.0.0",
      os: "other",
      kind: "unclean_shutdown",
      error: { message: "App closed unexpectedly (froze or was killed).", stack: "" },
      logs: { server_tail: "", launch_tail: "" },
      context: { last_route: "/" },
    });
    expect((await reporter.buildCrashBundle("engine_down")).error.message).toBe("Unknown error");
  });

  it("carries the version, the log tails and the last uncaught error", async () => {
    host(null, {
      app_version: "0.2.26",
      read_crash_logs: { server_tail: "server says", launch_tail: "[sidecar] spawned" },
    });
    window.location.hash = "#versions";
    reporter.recordWindowError({ message: "", error: new TypeError("x is undefined") });
    reporter.recordRejection("quota exceeded");
    const built = await reporter.buildCrashBundle("webview_error");
    window.location.hash = "";
    expect(built).toMatchObject({
      app_version: "0.2.26",
      logs: { server_tail: "server says", launch_tail: "[sidecar] spawned" },
      error: { message: "quota exceeded", stack: "" },
      context: { last_route: "#versions" },
    });
    expect(Date.parse(built.occurred_at)).toBeGreaterThan(0);
    reporter.recordWindowError({ message: "", error: new TypeError("x is undefined") });
    expect((await reporter.buildCrashBundle("webview_error")).error.message).toBe("x is undefined");
    // The previous run's shutdown is not explained by an error of this one.
    expect((await reporter.buildCrashBundle("unclean_shutdown")).error.message).toBe(
      "App closed unexpectedly (froze or was killed).",
    );
  });
});

describe("sending and the queue", () => {
  it("signed out, keeps the last five reports; signed in, sends at once", async () => {
    host(null);
    for (const n of [1, 2, 3, 4, 5, 6]) {
      expect(await reporter.sendCrashReport(await bundle(`report ${n}`))).toBe("queued");
    }
    expect(queuedMessages()).toEqual(["report 2", "report 3", "report 4", "report 5", "report 6"]);

    tokens.resetTokenStorageForTesting();
    host(await signedInToken());
    expect(await reporter.sendCrashReport(await bundle("live"))).toBe("sent");
    expect((await received()).map((b) => b.error.message)).toEqual(["live"]);
  });

  it("queues a report the platform refuses", async () => {
    host(await signedInToken());
    await sim.control("/__sim/fail", { path: "/crash-reports", status: 503 });
    expect(await reporter.sendCrashReport(await bundle("platform down"))).toBe("queued");
    expect(queuedMessages()).toEqual(["platform down"]);
  });

  it("a start with a token, once it has loaded, sends the queue and keeps only what failed", async () => {
    host(null);
    const refused = { ...(await bundle("refused")), kind: "bogus" as CrashKind };
    localStorage.setItem(
      CRASH_QUEUE_KEY,
      JSON.stringify([await bundle("first"), refused, await bundle("third")]),
    );
    host(await signedInToken());
    reporter.initCrashReporter();
    await vi.waitFor(async () => expect(await received()).toHaveLength(2));
    await reporter.flushQueuedReports();
    expect((await received()).map((b) => b.error.message)).toEqual(["first", "third"]);
    expect(queuedMessages()).toEqual(["refused"]);
  });

  it("a report queued while the flush runs stays queued", async () => {
    host(await signedInToken());
    localStorage.setItem(CRASH_QUEUE_KEY, JSON.stringify([await bundle("old")]));
    const late = await bundle("queued meanwhile");
    const post = supportApi.postCrashReport;
    vi.spyOn(supportApi, "postCrashReport").mockImplementation((body) => {
      localStorage.setItem(CRASH_QUEUE_KEY, JSON.stringify([...queue(), late]));
      return post(body);
    });
    await reporter.flushQueuedReports();
    expect(queuedMessages()).toEqual(["queued meanwhile"]);
  });

  it("sends the queue when someone signs in later in the run", async () => {
    host(null);
    const { useAuthStore } = await import("./authStore");
    reporter.initCrashReporter();
    expect(await reporter.sendCrashReport(await bundle("while signed out"))).toBe("queued");
    tokens.storeTokens(await signedInToken(), null);
    useAuthStore.setState({ user: { id: "u1", email: "demo@norb.test" } as never });
    await vi.waitFor(async () => expect(await received()).toHaveLength(1));
    await vi.waitFor(() => expect(localStorage.getItem(CRASH_QUEUE_KEY)).toBeNull());
    useAuthStore.setState({ user: null });
  });
});

describe("the session mark", () => {
  /** A host whose mark commands answer `begin`; every mark command is recorded in order. */
  function markHost(begin: () => Promise<unknown>): Array<[string, Record<string, unknown>]> {
    const seen: Array<[string, Record<string, unknown>]> = [];
    setHostTransportForTesting({
      isNative: true,
      windowLabel: "main",
      invoke: (command, args) => {
        if (command.startsWith("session_")) seen.push([command, args]);
        if (command === "session_begin") return begin();
        if (command === "credential_get" || command === "session_end") return Promise.resolve(null);
        return Promise.reject(new Error(`${command} failed`));
      },
    });
    return seen;
  }

  it.each([
    ["the host found the last run's mark", { unclean: true, session: "s1" }, null, true],
    ["the host found none", { unclean: false, session: "s1" }, null, false],
    [
      "only an earlier build's web storage mark is left",
      { unclean: false, session: "s1" },
      "1",
      true,
    ],
    ["the host cannot keep a mark", new Error("disk full"), null, false],
  ])("%s", async (_name, answer, leftInStorage, unclean) => {
    const seen = markHost(() =>
      answer instanceof Error ? Promise.reject(answer) : Promise.resolve(answer),
    );
    if (leftInStorage !== null) localStorage.setItem(SESSION_ACTIVE_KEY, leftInStorage);
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    reporter.initCrashReporter();
    expect(await reporter.uncleanShutdownChecked()).toBe(unclean);
    expect(reporter.wasUncleanShutdown()).toBe(unclean);
    expect(localStorage.getItem(SESSION_ACTIVE_KEY)).toBeNull();
    expect(warn).toHaveBeenCalledTimes(answer instanceof Error ? 1 : 0);

    // The orderly end names this page's mark, so it cannot remove a later page's.
    window.dispatchEvent(new Event("unload"));
    await vi.waitFor(() => expect(seen).toHaveLength(2));
    expect(seen).toEqual([
      ["session_begin", {}],
      ["session_end", answer instanceof Error ? {} : { session: "s1" }],
    ]);
  });

  it("an end before the host named the mark still ends this run's", async () => {
    let answer: (value: unknown) => void = () => undefined;
    const seen = markHost(() => new Promise((resolve) => (answer = resolve)));
    reporter.initCrashReporter();
    reporter.endSession();
    answer({ unclean: false, session: "s1" });
    expect(await reporter.uncleanShutdownChecked()).toBe(false);
    expect(seen).toEqual([
      ["session_begin", {}],
      ["session_end", {}],
    ]);
  });

  it("without a host the mark lives in web storage", async () => {
    localStorage.setItem(SESSION_ACTIVE_KEY, "1");
    reporter.initCrashReporter();
    expect(await reporter.uncleanShutdownChecked()).toBe(true);
    expect(localStorage.getItem(SESSION_ACTIVE_KEY)).toBe("1");
    reporter.endSession();
    expect(localStorage.getItem(SESSION_ACTIVE_KEY)).toBeNull();

    reporter.resetCrashReporterForTesting();
    reporter.initCrashReporter();
    expect(await reporter.uncleanShutdownChecked()).toBe(false);
  });

  it("an agent error from the chat goes out as a crash report of its own kind", async () => {
    host(await signedInToken(), { app_version: "0.2.26" });
    reporter.initCrashReporter();
    expect(await sendAgentErrorReport("overloaded", "trace")).toBe("sent");
    expect(await received()).toEqual([
      expect.objectContaining({
        kind: "agent_error",
        error: { message: "overloaded", stack: "trace" },
      }),
    ]);
  });
});
