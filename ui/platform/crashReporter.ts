// Crash reports: a bundle of what the program knows when something broke (version,
// system, error, the Engine's log tails), sent with the signed-in user's token. While
// no one is signed in, or the platform cannot be reached, up to five bundles wait in
// storage and go out once a token is there.
import { setAgentErrorReporter } from "../conversation/crashReport";
import { invoke, isNativeHost } from "../shell/host";
import { getAppVersion } from "../shell/window";
import { supportApi } from "./api";
import { useAuthStore } from "./authStore";
import { readJsonKey, readKey, removeKey, writeJsonKey, writeKey } from "./storage";
import { getStoredToken, loadTokens } from "./tokenStorage";

/**
 * The unclean-exit mark in web storage: where no host runs the page (development server,
 * component tests) it holds "1" while the main window runs. In the program the host keeps
 * the mark in a file instead, since web storage written just before a kill is sometimes lost.
 */
export const SESSION_ACTIVE_KEY = "norb_session_active";
export const CRASH_QUEUE_KEY = "norb_crash_queue";
export const CRASH_QUEUE_LIMIT = 5;

export type CrashKind = "webview_error" | "unclean_shutdown" | "engine_down" | "agent_error";

export interface CrashError {
  message: string;
  stack: string;
}

export interface CrashBundle {
  app_version: string;
  os: "macos" | "windows" | "other";
  occurred_at: string;
  kind: CrashKind;
  error: CrashError;
  logs: { server_tail: string; launch_tail: string };
  context: { last_route: string };
}

export type SendOutcome = "sent" | "queued";

let previousRunUnclean = false;
let sessionRead: Promise<boolean> = Promise.resolve(false);
/** The host's name for this page's mark, so ending it cannot remove a later page's. */
let session: string | null = null;
let lastError: CrashError | null = null;
let started = false;
let flushing: Promise<void> | null = null;
const undoInit: Array<() => void> = [];

/** Whether the run before this one ended without closing its main window, as far as known yet. */
export function wasUncleanShutdown(): boolean {
  return previousRunUnclean;
}

/** Whether the run before this one ended uncleanly, once the mark has been read. */
export function uncleanShutdownChecked(): Promise<boolean> {
  return sessionRead;
}

function messageOf(error: unknown): unknown {
  return error instanceof Error ? error.message : error;
}

/** Reads whether the last run left its mark, and leaves this run's. Never fails. */
async function beginSession(): Promise<boolean> {
  const leftInStorage = readKey(SESSION_ACTIVE_KEY) === "1";
  if (!isNativeHost()) {
    writeKey(SESSION_ACTIVE_KEY, "1");
    return leftInStorage;
  }
  // The host keeps the mark now; one an earlier build left here still tells of its end.
  removeKey(SESSION_ACTIVE_KEY);
  try {
    const answer = errorOf(await invoke("session_begin")) as Record<string, unknown>;
    session = typeof answer.session === "string" ? answer.session : null;
    return answer.unclean === true || leftInStorage;
  } catch (error) {
    console.warn("[crash] the session mark cannot be kept:", messageOf(error));
    return leftInStorage;
  }
}

/** The main window is going the orderly way: the next start must not count this run as unclean. */
export function endSession(): void {
  if (!isNativeHost()) {
    removeKey(SESSION_ACTIVE_KEY);
    return;
  }
  // Without a name yet (the start's answer is still on its way) the host ends this run's mark.
  invoke("session_end", session === null ? {} : { session }).catch((error: unknown) =>
    console.warn("[crash] the session mark was not removed:", messageOf(error)),
  );
}

function text(value: unknown): string {
  return typeof value === "string" ? value : "";
}

function errorOf(value: unknown): { message?: unknown; stack?: unknown } {
  return value !== null && typeof value === "object" ? value : {};
}

export function recordWindowError(event: { message?: string; error?: unknown }): void {
  const error = errorOf(event.error);
  lastError = {
    message: text(event.message) || text(error.message) || "Unknown error",
    stack: text(error.stack),
  };
}

export function recordRejection(reason: unknown): void {
  const error = errorOf(reason);
  const asText = reason === null || reason === undefined ? "" : String(reason);
  lastError = {
    message: text(error.message) || asText || "Unhandled promise rejection",
    stack: text(error.stack),
  };
}

/**
 * Starts the reporter in the main window, before its first render: notes whether the last run
 * ended uncleanly, marks this one as running, records uncaught errors and sends what waits.
 */
export function initCrashReporter(win: Window = window): void {
  if (started) return;
  started = true;
  sessionRead = beginSession().then((unclean) => {
    previousRunUnclean = unclean;
    return unclean;
  });
  const onError = (event: ErrorEvent) => recordWindowError(event);
  const onRejection = (event: PromiseRejectionEvent) => recordRejection(event.reason);
  win.addEventListener("unload", endSession);
  win.addEventListener("error", onError);
  win.addEventListener("unhandledrejection", onRejection);
  setAgentErrorReporter(async ({ kind, message, stack }) =>
    sendCrashReport(await buildCrashBundle(kind, { message, stack })),
  );
  // Reports queued while signed out go as soon as someone signs in.
  const stopWatchingSignIn = useAuthStore.subscribe((state, previous) => {
    if (state.user !== null && previous.user === null) void flushQueuedReports();
  });
  undoInit.push(() => {
    win.removeEventListener("unload", endSession);
    win.removeEventListener("error", onError);
    win.removeEventListener("unhandledrejection", onRejection);
    stopWatchingSignIn();
  });
  void flushQueuedReports();
}

function osOf(userAgent: string): CrashBundle["os"] {
  if (userAgent.includes("Mac")) return "macos";
  if (userAgent.includes("Win")) return "windows";
  return "other";
}

async function crashLogs(): Promise<CrashBundle["logs"]> {
  try {
    const logs = errorOf(await invoke("read_crash_logs")) as Record<string, unknown>;
    return { server_tail: text(logs.server_tail), launch_tail: text(logs.launch_tail) };
  } catch {
    return { server_tail: "", launch_tail: "" };
  }
}

function fallbackError(kind: CrashKind): CrashError {
  const message =
    kind === "unclean_shutdown"
      ? "App closed unexpectedly (froze or was killed)."
      : "Unknown error";
  return { message, stack: "" };
}

/** A bundle for `kind`; every part has a fallback, so building never fails. */
export async function buildCrashBundle(kind: CrashKind, error?: CrashError): Promise<CrashBundle> {
  const version = await getAppVersion().then(
    (value) => (typeof value === "string" && value !== "" ? value : "0.0.0"),
    () => "0.0.0",
  );
  return {
    app_version: version,
    os: osOf(navigator.userAgent),
    occurred_at: new Date().toISOString(),
    kind,
    // An unclean shutdown describes the previous run: an error of this one is unrelated to it.
    error: error ?? (kind === "unclean_shutdown" ? null : lastError) ?? fallbackError(kind),
    logs: await crashLogs(),
    context: { last_route: window.location.hash || "/" },
  };
}

function readQueue(): CrashBundle[] | null {
  const stored = readJsonKey(CRASH_QUEUE_KEY);
  if (stored === undefined) return readKey(CRASH_QUEUE_KEY) === null ? [] : null;
  return Array.isArray(stored) ? (stored as CrashBundle[]) : null;
}

function queueReport(bundle: CrashBundle): void {
  const queue = readQueue() ?? [];
  queue.push(bundle);
  writeJsonKey(CRASH_QUEUE_KEY, queue.slice(-CRASH_QUEUE_LIMIT));
}

/** Sends the bundle with the stored token; without one, or when sending fails, it is queued. */
export async function sendCrashReport(bundle: CrashBundle): Promise<SendOutcome> {
  await loadTokens();
  if (getStoredToken() === null) {
    queueReport(bundle);
    return "queued";
  }
  try {
    await supportApi.postCrashReport(bundle);
    return "sent";
  } catch (error) {
    console.warn("[crash] report not sent, queued:", messageOf(error));
    queueReport(bundle);
    return "queued";
  }
}

/**
 * Posts the queued bundles in order. Only the ones that went out leave the queue, so a report
 * queued while the flush was under way stays. One flush at a time.
 */
export function flushQueuedReports(): Promise<void> {
  flushing ??= flushOnce().finally(() => {
    flushing = null;
  });
  return flushing;
}

async function flushOnce(): Promise<void> {
  await loadTokens();
  if (getStoredToken() === null) return;
  const queue = readQueue();
  if (queue === null || queue.length === 0) return;
  const posted = new Set<string>();
  for (const bundle of queue) {
    try {
      await supportApi.postCrashReport(bundle);
      posted.add(JSON.stringify(bundle));
    } catch (error) {
      console.warn("[crash] queued report not sent:", messageOf(error));
    }
  }
  if (posted.size === 0) return;
  const remaining = (readQueue() ?? []).filter((bundle) => !posted.has(JSON.stringify(bundle)));
  if (remaining.length === 0) removeKey(CRASH_QUEUE_KEY);
  else writeJsonKey(CRASH_QUEUE_KEY, remaining);
}

/** Forgets the module state, as a fresh page would start (tests). */
export function resetCrashReporterForTesting(): void {
  previousRunUnclean = false;
  sessionRead = Promise.resolve(false);
  session = null;
  lastError = null;
  started = false;
  flushing = null;
  setAgentErrorReporter(null);
  for (const undo of undoInit.splice(0)) undo();
}
