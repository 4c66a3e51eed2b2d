// The two request helpers: the Engine's loopback HTTP API, and the cloud
// platform with its bearer token and one refresh-and-retry on 401.
import { ENGINE_HTTP_BASE, PLATFORM_BASE_URL } from "./config";
import { getStoredToken } from "./tokenStorage";

export { ENGINE_HTTP_BASE };

export interface RequestOptions {
  method?: string;
  body?: string;
  headers?: Record<string, string>;
}

export type RefreshResult =
  { kind: "ok"; token: string } | { kind: "unauthorized" } | { kind: "transient" };

/** What the platform helper needs from the session; AuthStore provides it. */
export interface SessionHooks {
  refreshAccessToken: () => Promise<RefreshResult>;
  /** The refresh was refused: sign out and ask the user to sign in. */
  signedOut: () => void;
}

let session: SessionHooks | null = null;

export function setSessionHooks(hooks: SessionHooks | null): void {
  session = hooks;
}

function field(record: Record<string, unknown>, key: string): string | null {
  const value = record[key];
  return typeof value === "string" && value !== "" ? value : null;
}

function asRecord(body: unknown): Record<string, unknown> {
  return body !== null && typeof body === "object" ? (body as Record<string, unknown>) : {};
}

export function engineFailureText(body: unknown, status: number): string {
  const record = asRecord(body);
  return field(record, "error") ?? field(record, "detail") ?? `Request failed: ${status}`;
}

/** A platform answer that was not a success: its text, and the HTTP status to tell kinds apart. */
export class PlatformRequestError extends Error {
  constructor(
    message: string,
    readonly status: number,
  ) {
    super(message);
    this.name = "PlatformRequestError";
  }
}

export function platformFailureText(body: unknown, status: number): string {
  const record = asRecord(body);
  return (
    field(record, "message") ??
    field(asRecord(record.detail), "message") ??
    field(record, "detail") ??
    field(record, "error") ??
    `Request failed: ${status}`
  );
}

/**
 * The server could not be reached (refused, dropped, offline). It carries no text of its own:
 * the webview's words for it ("Load failed") mean nothing to the user, so each view shows its
 * own sentence for a failed action, as it does for a failure without the server's text.
 */
export class ConnectionFailure extends Error {
  constructor(cause: unknown) {
    super("", { cause });
    this.name = "ConnectionFailure";
  }
}

/** `fetch`, with a failed connection as a ConnectionFailure. */
async function reach(url: string, init: RequestInit): Promise<Response> {
  try {
    return await fetch(url, init);
  } catch (error) {
    if (error instanceof DOMException && error.name === "AbortError") throw error;
    throw new ConnectionFailure(error);
  }
}

async function readJson(response: Response): Promise<unknown> {
  try {
    return (await response.json()) as unknown;
  } catch {
    return null;
  }
}

/** JSON request to the Engine; a non-2xx answer fails with the server's text. */
export async function engineRequest<T = unknown>(
  path: string,
  options: RequestOptions = {},
): Promise<T> {
  const response = await reach(ENGINE_HTTP_BASE + path, {
    ...options,
    headers: { "Content-Type": "application/json", ...options.headers },
  });
  if (!response.ok) throw new Error(engineFailureText(await readJson(response), response.status));
  return (await response.json()) as T;
}

function sendPlatform(path: string, options: RequestOptions, token: string | null) {
  const headers: Record<string, string> = { "Content-Type": "application/json" };
  if (token !== null) headers.Authorization = `Bearer ${token}`;
  return reach(PLATFORM_BASE_URL + path, {
    ...options,
    headers: { ...headers, ...options.headers },
  });
}

/** JSON request to the platform with the stored token; a 401 refreshes the token and retries once. */
export async function platformRequest<T = unknown>(
  path: string,
  options: RequestOptions = {},
): Promise<T> {
  const used = getStoredToken();
  let response = await sendPlatform(path, options, used);
  if (response.status === 401 && session !== null) {
    const current = getStoredToken();
    if (current !== null && current !== used) {
      // A refresh finished while this request was out: the new token gets the one retry.
      response = await sendPlatform(path, options, current);
    } else {
      const refreshed = await session.refreshAccessToken();
      if (refreshed.kind === "ok") response = await sendPlatform(path, options, getStoredToken());
      else if (refreshed.kind === "unauthorized") session.signedOut();
    }
  }
  if (!response.ok) {
    const text = platformFailureText(await readJson(response), response.status);
    throw new PlatformRequestError(text, response.status);
  }
  return (await readJson(response)) as T;
}
