// The platform's support event stream. The token travels in the Authorization
// header, never in the address (addresses end up in logs). After the stream
// closes or fails it reopens with a growing delay; a 401 first asks for a fresh
// token, and a token change reopens it at once.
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

export interface SupportStream {
  /** Reopens now with the stored token (after a token change). */
  restart: () => void;
  close: () => void;
}

export function openSupportStream(hooks: StreamHooks, url = PLATFORM_BASE_URL): SupportStream {
  let closed = false;
  let attempt = 0;
  let controller: AbortController | null = null;
  let timer: ReturnType<typeof setTimeout> | null = null;

  const scheduleRetry = () => {
    if (closed || timer !== null) return;
    const delay = retryDelay(attempt);
    attempt += 1;
    timer = setTimeout(() => {
      timer = null;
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
      const response = await fetch(`${url}/support/stream`, {
        headers: { Accept: "text/event-stream", Authorization: `Bearer ${token}` },
        signal: own.signal,
      });
      if (response.status === 401) {
        await response.body?.cancel().catch(() => undefined);
        if (own.signal.aborted) return;
        hooks.onError();
        // A fresh token restarts the stream through the token watch; otherwise back off.
        if (!(await hooks.refreshToken()) || getStoredToken() === token) scheduleRetry();
        return;
      }
      if (!response.ok || response.body === null) throw new Error(`status ${response.status}`);
      attempt = 0;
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
    restart: () => {
      if (closed) return;
      if (timer !== null) clearTimeout(timer);
      timer = null;
      attempt = 0;
      void connect();
    },
    close: () => {
      closed = true;
      if (timer !== null) clearTimeout(timer);
      timer = null;
      controller?.abort();
      controller = null;
    },
  };
}
