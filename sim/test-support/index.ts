import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import WebSocket from "ws";
import { APP_ORIGIN } from "../shared/origins";

export { APP_ORIGIN };

export interface Received {
  type: string;
  agent?: string;
  data: Record<string, unknown>;
}

export function tempDir(prefix: string): string {
  return fs.mkdtempSync(path.join(os.tmpdir(), `norb-sim-${prefix}-`));
}

/** A test window: a WebSocket to the Engine that keeps every message it is sent. */
export class Window {
  readonly messages: Received[] = [];
  private waiters: { pred: (m: Received) => boolean; resolve: (m: Received) => void }[] = [];
  private readonly listeners: ((m: Received) => void)[] = [];
  /** How the connection ended: the close code and reason the peer gave. */
  readonly ended: Promise<{ code: number; reason: string }>;

  private constructor(private readonly ws: WebSocket) {
    this.ended = new Promise((resolve) => {
      ws.once("close", (code, reason) => resolve({ code, reason: reason.toString() }));
    });
    ws.on("message", (data) => {
      const m = JSON.parse(data.toString()) as Received;
      this.messages.push(m);
      for (const listener of this.listeners) listener(m);
      for (const w of [...this.waiters]) {
        if (w.pred(m)) {
          this.waiters = this.waiters.filter((x) => x !== w);
          w.resolve(m);
        }
      }
    });
  }

  /** Opens with the app's origin by default; `null` sends no Origin header at all. */
  static open(baseUrl: string, origin: string | null = APP_ORIGIN): Promise<Window> {
    const ws = new WebSocket(
      `${baseUrl.replace(/^http/, "ws")}/ws`,
      origin === null ? {} : { origin },
    );
    return new Promise((resolve, reject) => {
      ws.once("open", () => resolve(new Window(ws)));
      ws.once("unexpected-response", (_req, res) => reject(new Error(`HTTP ${res.statusCode}`)));
      ws.once("error", reject);
    });
  }

  /** Calls `listener` once the socket has closed, whoever closed it. */
  onClose(listener: () => void): void {
    if (this.ws.readyState === WebSocket.CLOSED) listener();
    else this.ws.once("close", () => listener());
  }

  /** Calls `listener` with every message from now on, as a window reacts to each one. */
  onMessage(listener: (m: Received) => void): void {
    this.listeners.push(listener);
  }

  send(type: string, data?: Record<string, unknown>): void {
    this.ws.send(JSON.stringify(data === undefined ? { type } : { type, data }));
  }

  sendRaw(text: string): void {
    this.ws.send(text);
  }

  /** The first message (already received or still to come) that matches. */
  next(
    type: string,
    where: (m: Received) => boolean = () => true,
    timeoutMs = 5000,
  ): Promise<Received> {
    const pred = (m: Received) => m.type === type && where(m);
    const seen = this.messages.find(pred);
    if (seen) return Promise.resolve(seen);
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this.waiters = this.waiters.filter((w) => w.pred !== pred);
        reject(new Error(`no ${type} within ${timeoutMs} ms; got ${this.types().join(", ")}`));
      }, timeoutMs);
      this.waiters.push({
        pred,
        resolve: (m) => {
          clearTimeout(timer);
          resolve(m);
        },
      });
    });
  }

  types(): string[] {
    return this.messages.map((m) => m.type);
  }

  clear(): void {
    this.messages.length = 0;
  }

  close(): Promise<void> {
    return new Promise((resolve) => {
      if (this.ws.readyState === WebSocket.CLOSED) return resolve();
      this.ws.once("close", () => resolve());
      this.ws.close();
    });
  }
}

export interface JsonReply<T = any> {
  status: number;
  body: T;
  headers: Headers;
}

/** A JSON request as a Node client makes it (no Origin unless one is given). */
export async function request<T = any>(
  baseUrl: string,
  method: string,
  path: string,
  body?: unknown,
  headers: Record<string, string> = {},
): Promise<JsonReply<T>> {
  const res = await fetch(`${baseUrl}${path}`, {
    method,
    headers: { ...(body === undefined ? {} : { "Content-Type": "application/json" }), ...headers },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await res.text();
  let parsed: unknown = text;
  try {
    parsed = text ? JSON.parse(text) : undefined;
  } catch {
    // Not JSON (HTML pages, event streams): keep the text.
  }
  return { status: res.status, body: parsed as T, headers: res.headers };
}

/** Waits until `check` returns a value that is not undefined. */
export async function eventually<T>(
  check: () => T | undefined | Promise<T | undefined>,
  timeoutMs = 5000,
): Promise<T> {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value !== undefined) return value;
    if (Date.now() > end) throw new Error("condition not met in time");
    await new Promise((r) => setTimeout(r, 20));
  }
}

/** Whether a connection to the server is refused (nothing listens), rather than answered. */
export async function refused(baseUrl: string): Promise<boolean> {
  for (let attempt = 1; ; attempt += 1) {
    try {
      // A fresh connection each time: a kept-alive one may be the one the server just dropped.
      await fetch(`${baseUrl}/`, {
        headers: { Connection: "close" },
        signal: AbortSignal.timeout(2000),
      });
      return false;
    } catch (err) {
      const code = (err as { cause?: { code?: string } }).cause?.code;
      if (code === "ECONNREFUSED") return true;
      if (code !== "UND_ERR_SOCKET" || attempt === 3) throw err;
    }
  }
}
