// The platform's support event stream, opened with the token in its `token`
// query parameter (an event stream cannot carry an Authorization header).
// After the stream closes or fails it reopens with a growing delay. A 401 asks
// for a fresh token once per back-off step: the fresh token reopens the stream
// at once, and a 401 after that waits out the step like any other failure.
import { createParser } from "eventsource-parser";
import { PLATFORM_BASE_URL } from "../config";
import { getStoredToken } from "../tokenStorage";

export interface StreamEvent {
  /** "message" for unnamed events. */
  event: string;
  data: string;
}

export interface StreamHooks {
  onOpen: () => void;
  onEvent: (event: StreamEvent) => void;
  onError: () => void;
  /** Called after a 401; resolves true when a new token was stored. */
  refreshToken: () => Promise<boolean>;
}

export const RETRY_BASE_MS = 1000;
export const RETRY_CAP_MS = 30000;

/** The wait before reconnect attempt `attempt` (0 for the first). */
export function retryDelay(attempt: number): number {
  return Math.min(RETRY_BASE_MS * 2 ** attempt, RETRY_CAP_MS);
}

export function streamUrl(base: string, token: string): string {
  return `${base}/support/stream?token=${encodeURIComponent(token)}`;
}

export interface SupportStream {
  /** Reopens now with the stored token (after a token change). */
  restart: () => void;
  close: () => void;
}

export function openSupportStream(hooks: StreamHooks, url = PLATFORM_BASE_URL): SupportStream {
  let closed = false;
  let attempt = 0;
  // Whether this back-off step has already spent its token refresh.
  let refreshed = false;
  let controller: AbortController | null = null;
  let timer: ReturnType<typeof setTimeout> | null = null;

  const cancelTimer = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };

  const scheduleRetry = () => {
    if (closed || timer !== null) return;
    const delay = retryDelay(attempt);
    attempt += 1;
    timer = setTimeout(() => {
      timer = null;
      refreshed = false;
      void connect();
    }, delay);
  };

  const connect = async () => {
    controller?.abort();
    const token = getStoredToken();
    if (closed || token === null) return;
    const own = new AbortController();
    controller = own;
    try {
      const response = await fetch(streamUrl(url, token), {
        headers: { Accept: "text/event-stream" },
        signal: own.signal,
      });
      if (response.status === 401) {
        await response.body?.cancel().catch(() => undefined);
        if (own.signal.aborted) return;
        hooks.onError();
        if (refreshed) {
          scheduleRetry();
          return;
        }
        refreshed = true;
        const fresh = await hooks.refreshToken();
        // A restart for the new token may already have reopened the stream.
        if (own.signal.aborted || closed) return;
        if (fresh && getStoredToken() !== token) {
          cancelTimer();
          void connect();
        } else scheduleRetry();
        return;
      }
      if (!response.ok || response.body === null) throw new Error(`status ${response.status}`);
      attempt = 0;
      refreshed = false;
      hooks.onOpen();
      const parser = createParser({
        onEvent: (message) =>
          hooks.onEvent({ event: message.event ?? "message", data: message.data }),
      });
      const reader = response.body.pipeThrough(new TextDecoderStream()).getReader();
      for (;;) {
        const { value, done } = await reader.read();
        if (done) break;
        parser.feed(value);
      }
      if (own.signal.aborted) return;
      hooks.onError();
      scheduleRetry();
    } catch {
      if (own.signal.aborted || closed) return;
      hooks.onError();
      scheduleRetry();
    }
  };

  void connect();

  return {
    // The back-off step and its spent refresh carry over: a token that keeps
    // being refused must not reopen the stream as fast as it can be refreshed.
    restart: () => {
      if (closed) return;
      cancelTimer();
      void connect();
    },
    close: () => {
      closed = true;
      cancelTimer();
      controller?.abort();
      controller = null;
    },
  };
}
