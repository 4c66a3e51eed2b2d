// The window's one Engine socket and the raw send on it. Messages are
// fire-and-forget: a send while the socket is not open is dropped.

import { ENGINE_SOCKET_URL } from "../platform/config";

const OPEN = 1;

/** The part of the WebSocket interface the link uses. */
export interface EngineSocket {
  readonly readyState: number;
  send(data: string): void;
  close(): void;
  onopen: ((event: unknown) => void) | null;
  onclose: ((event: unknown) => void) | null;
  onerror: ((event: unknown) => void) | null;
  onmessage: ((event: { data: unknown }) => void) | null;
}

export type EngineSocketFactory = (url: string) => EngineSocket;

export interface EngineSocketOptions {
  url: string;
  create: EngineSocketFactory;
}

const defaultOptions: EngineSocketOptions = {
  url: ENGINE_SOCKET_URL,
  create: (url) => new WebSocket(url) as unknown as EngineSocket,
};

let options: EngineSocketOptions = defaultOptions;
let current: EngineSocket | null = null;

/** Points the link at another Engine or socket implementation (tests); undefined restores the default. */
export function setEngineSocketOptions(
  replacement: Partial<EngineSocketOptions> | undefined,
): void {
  options = replacement ? { ...defaultOptions, ...replacement } : defaultOptions;
}

export function createEngineSocket(): EngineSocket {
  return options.create(options.url);
}

export function currentSocket(): EngineSocket | null {
  return current;
}

export function setCurrentSocket(socket: EngineSocket | null): void {
  current = socket;
}

export function isSocketOpen(): boolean {
  return current !== null && current.readyState === OPEN;
}

export function isOpenSocket(socket: EngineSocket): boolean {
  return socket.readyState === OPEN;
}

/** Sends a whole message object as one JSON text frame when the socket is open. */
/** Sends on the open link; false when there is none or the send failed (nothing is queued). */
export function sendWS(message: object): boolean {
  const socket = current;
  if (socket === null || socket.readyState !== OPEN) return false;
  try {
    socket.send(JSON.stringify(message));
    return true;
  } catch (error) {
    console.warn("[WS] send failed:", error);
    return false;
  }
}

const WAIT_POLL_MS = 100;

/** Resolves true once the socket is open, or false when `timeoutMs` passes first. */
export function waitForWsOpen(timeoutMs = 8000): Promise<boolean> {
  if (isSocketOpen()) return Promise.resolve(true);
  const startedAt = Date.now();
  return new Promise((resolve) => {
    const timer = setInterval(() => {
      if (isSocketOpen()) {
        clearInterval(timer);
        resolve(true);
      } else if (Date.now() - startedAt >= timeoutMs) {
        clearInterval(timer);
        resolve(false);
      }
    }, WAIT_POLL_MS);
  });
}
