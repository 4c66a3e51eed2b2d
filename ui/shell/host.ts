// The page's side of the host bridge: named host commands (a promise of the
// JSON result, rejected with the host's error string), host events, and the
// window operations the views use. In a plain browser (development server,
// component tests) a stand-in answers instead, so the UI still loads there.

import { HostEventFrameDecoder } from "./hostEventFrames";

export type HostEventHandler<T = unknown> = (payload: T) => void;
export type Unlisten = () => void;

interface BridgeGlobals {
  token: string;
  label: string;
  /** The host's loopback address for this window's event stream; "" when it has none. */
  events: string;
  pending: Array<[string, unknown, string | undefined]>;
  /** False when the host draws pages on the CPU (no graphics device). */
  hardwareGraphics?: boolean;
}

interface HostReply {
  ok: boolean;
  value?: unknown;
  error?: string;
}

interface MessageHandler {
  postMessage(message: unknown): Promise<unknown>;
}

declare global {
  interface Window {
    __NORB_BRIDGE__?: BridgeGlobals;
    __norbHostEvent?: (event: string, payload: unknown, bytes?: string) => void;
    webkit?: { messageHandlers?: Record<string, MessageHandler | undefined> };
  }
}

/** What the bridge needs from its surroundings; replaced in tests. */
export interface HostTransport {
  readonly isNative: boolean;
  readonly windowLabel: string;
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
}

const listeners = new Map<string, Set<HostEventHandler>>();

/**
 * Events no one listened to yet, kept briefly: views register their listeners once they have
 * mounted, and a window moved or a link opened in that moment must still reach them.
 */
export const HELD_EVENT_MS = 2000;
const HELD_EVENT_LIMIT = 256;
const held: Array<{ event: string; value: unknown; at: number }> = [];

function dropStaleHeld(now: number): void {
  while (
    held.length > 0 &&
    ((held[0]?.at ?? now) < now - HELD_EVENT_MS || held.length > HELD_EVENT_LIMIT)
  ) {
    held.shift();
  }
}

function decodeBase64(text: string): Uint8Array {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

/** Delivers a host event to every listener; `bytes` becomes `payload.data`. */
export function deliverHostEvent(
  event: string,
  payload: unknown,
  bytes?: string | Uint8Array,
): void {
  let value = payload;
  if (bytes !== undefined && payload !== null && typeof payload === "object") {
    const data = typeof bytes === "string" ? decodeBase64(bytes) : bytes;
    value = { ...(payload as Record<string, unknown>), data };
  }
  const handlers = listeners.get(event);
  if (handlers === undefined || handlers.size === 0) {
    const now = Date.now();
    held.push({ event, value, at: now });
    dropStaleHeld(now);
    return;
  }
  callHandlers(event, handlers, value);
}

function callHandlers(event: string, handlers: Set<HostEventHandler>, value: unknown): void {
  for (const handler of [...handlers]) {
    try {
      handler(value);
    } catch (error) {
      console.error(`[host] listener for ${event} failed`, error);
    }
  }
}

/**
 * Host events arrive on a loopback WebSocket as framed bytes once it is open
 * (until then the host sends them as scripts). Byte payloads such as terminal
 * output cross without any text encoding.
 */
function openEventSocket(bridge: BridgeGlobals): void {
  if (!bridge.events) return;
  const query = `window=${encodeURIComponent(bridge.label)}&token=${encodeURIComponent(bridge.token)}`;
  let socket: WebSocket;
  try {
    socket = new WebSocket(`${bridge.events}?${query}`);
  } catch (error) {
    console.warn("[host] event stream refused", error);
    return;
  }
  socket.binaryType = "arraybuffer";
  const decoder = new HostEventFrameDecoder(({ event, payload, bytes }) =>
    deliverHostEvent(event, payload, bytes),
  );
  socket.onmessage = (message: MessageEvent<ArrayBuffer>) => {
    decoder.push(new Uint8Array(message.data));
  };
  socket.onclose = () => console.warn("[host] event stream ended");
}

function nativeTransport(bridge: BridgeGlobals, handler: MessageHandler): HostTransport {
  return {
    isNative: true,
    windowLabel: bridge.label,
    async invoke(command, args) {
      const raw = await handler.postMessage({ token: bridge.token, command, args });
      const reply = JSON.parse(String(raw)) as HostReply;
      if (!reply.ok) throw new Error(reply.error ?? "host command failed");
      return reply.value ?? null;
    },
  };
}

/** Answers the window and app queries with plausible values outside the program. */
function browserStandIn(): HostTransport {
  const answers: Record<string, unknown> = {
    app_version: "0.2.26",
    window_is_maximized: false,
    window_outer_position: { x: 0, y: 0 },
    window_outer_size:
      typeof window === "undefined"
        ? { width: 0, height: 0 }
        : { width: window.innerWidth, height: window.innerHeight },
    window_current_monitor: null,
    window_primary_monitor: null,
    window_available_monitors: [],
  };
  return {
    isNative: false,
    windowLabel: "main",
    invoke(command) {
      if (command in answers) return Promise.resolve(answers[command]);
      if (command.startsWith("window_")) return Promise.resolve(null);
      return Promise.reject(new Error(`host command ${command} is not available in a browser`));
    },
  };
}

function detectTransport(): HostTransport {
  // Outside a page (a tool that loads the modules for their tables) there is no host.
  if (typeof window === "undefined") return browserStandIn();
  const bridge = window.__NORB_BRIDGE__;
  const handler = window.webkit?.messageHandlers?.norb;
  if (bridge && handler) {
    // Events that arrived before this module loaded were queued by the host's start script;
    // they are held like any other event that finds no listener.
    const early = bridge.pending.splice(0);
    window.__norbHostEvent = deliverHostEvent;
    early.forEach(([event, payload, bytes]) => deliverHostEvent(event, payload, bytes));
    openEventSocket(bridge);
    return nativeTransport(bridge, handler);
  }
  return browserStandIn();
}

let transport: HostTransport | undefined;

function currentTransport(): HostTransport {
  transport ??= detectTransport();
  return transport;
}

/** Swaps the transport, for component tests. */
export function setHostTransportForTesting(replacement: HostTransport | undefined): void {
  transport = replacement;
  listeners.clear();
  held.length = 0;
}

export function isNativeHost(): boolean {
  return currentTransport().isNative;
}

/**
 * Whether pages are drawn with a graphics device. Without one, a WebGL canvas is rasterised on
 * the CPU and copied back into the page every frame. A plain browser decides for itself.
 */
export function hasHardwareGraphics(): boolean {
  return window.__NORB_BRIDGE__?.hardwareGraphics ?? true;
}

export function windowLabel(): string {
  return currentTransport().windowLabel;
}

export function invoke<T = unknown>(
  command: string,
  args: Record<string, unknown> = {},
): Promise<T> {
  return currentTransport().invoke(command, args) as Promise<T>;
}

export function listen<T = unknown>(event: string, handler: HostEventHandler<T>): Unlisten {
  currentTransport();
  const set = listeners.get(event) ?? new Set<HostEventHandler>();
  set.add(handler as HostEventHandler);
  listeners.set(event, set);
  const now = Date.now();
  dropStaleHeld(now);
  const waiting = held.filter((h) => h.event === event);
  if (waiting.length > 0) {
    held.splice(0, held.length, ...held.filter((h) => h.event !== event));
    // After `listen` returns, so that the caller holds its unlisten first.
    queueMicrotask(() => {
      for (const { value } of waiting) callHandlers(event, set, value);
    });
  }
  return () => {
    set.delete(handler as HostEventHandler);
  };
}
