import type { IncomingMessage, ServerResponse } from "node:http";
import type { Log } from "./log";
import type { OriginPolicy } from "./origins";

export type Method = "GET" | "POST" | "PUT" | "PATCH" | "DELETE";

export interface Ctx {
  req: IncomingMessage;
  res: ServerResponse;
  method: Method;
  path: string;
  params: Record<string, string>;
  query: URLSearchParams;
  /** Parsed JSON or form body; undefined when the request had none. */
  body: unknown;
  rawBody: Buffer;
  header(name: string): string | undefined;
}

export type Reply =
  | { status?: number; json: unknown; headers?: Record<string, string> }
  | { status?: number; html: string; headers?: Record<string, string> }
  | { status?: number; bytes: Buffer; contentType: string; headers?: Record<string, string> }
  /** The handler wrote the response itself (event streams). */
  | { streaming: true };

export type Handler = (ctx: Ctx) => Reply | Promise<Reply>;

export interface Route {
  method: Method;
  /** Literal segments and `:name` parameters, e.g. `/api/projects/:id/usage`. */
  path: string;
  handler: Handler;
}

/** A failure meant for the client: answered with its status and `{detail}`. */
export class HttpError extends Error {
  constructor(
    readonly status: number,
    message: string,
  ) {
    super(message);
  }
}

export function badRequest(message: string): HttpError {
  return new HttpError(400, message);
}

export function notFound(message: string): HttpError {
  return new HttpError(404, message);
}

interface CompiledRoute {
  route: Route;
  segments: { literal?: string; param?: string }[];
  /** Literal segments rank above parameters, so `/projects/resolve-deploy` wins over `/projects/:id`. */
  rank: string;
}

function compile(route: Route): CompiledRoute {
  const parts = route.path.split("/").filter(Boolean);
  const segments = parts.map((p) => (p.startsWith(":") ? { param: p.slice(1) } : { literal: p }));
  const rank = segments.map((s) => (s.literal !== undefined ? "1" : "0")).join("");
  return { route, segments, rank };
}

function splitPath(path: string): string[] | null {
  try {
    return path
      .split("/")
      .filter(Boolean)
      .map((p) => decodeURIComponent(p));
  } catch {
    return null;
  }
}

export interface HttpOptions {
  routes: readonly Route[];
  origins: OriginPolicy;
  log: Log;
  maxBodyBytes: number;
  /** Called after every answer, e.g. to keep a request log for tests. */
  onAnswered?: (entry: { method: string; path: string; status: number; auth: boolean }) => void;
}

const CORS_METHODS = "GET, POST, PUT, PATCH, DELETE, OPTIONS";
const CORS_HEADERS = "content-type, authorization";

export function createHttpHandler(opts: HttpOptions) {
  const compiled = opts.routes.map(compile);

  function find(method: string, parts: string[]) {
    let best: { c: CompiledRoute; params: Record<string, string> } | undefined;
    let pathMatched = false;
    for (const c of compiled) {
      if (c.segments.length !== parts.length) continue;
      const params: Record<string, string> = {};
      let ok = true;
      c.segments.forEach((s, i) => {
        const part = parts[i] ?? "";
        if (s.literal !== undefined) ok &&= s.literal === part;
        else if (s.param !== undefined) params[s.param] = part;
      });
      if (!ok) continue;
      pathMatched = true;
      if (c.route.method !== method) continue;
      if (!best || c.rank > best.c.rank) best = { c, params };
    }
    return { best, pathMatched };
  }

  return async (req: IncomingMessage, res: ServerResponse): Promise<void> => {
    const url = new URL(req.url ?? "/", "http://127.0.0.1");
    const method = (req.method ?? "GET").toUpperCase();
    const origin = req.headers.origin;
    let status = 500;

    const send = (code: number, body: Buffer | string, headers: Record<string, string>) => {
      status = code;
      if (origin !== undefined && opts.origins.allows(origin)) {
        headers["Access-Control-Allow-Origin"] = origin;
        headers["Access-Control-Allow-Methods"] = CORS_METHODS;
        headers["Access-Control-Allow-Headers"] = CORS_HEADERS;
        headers["Vary"] = "Origin";
      }
      res.writeHead(code, headers);
      res.end(body);
    };
    const sendJson = (code: number, value: unknown) =>
      send(code, JSON.stringify(value), {
        "Content-Type": "application/json; charset=utf-8",
        "Cache-Control": "no-store",
      });

    try {
      // Browsers always name the page that makes a cross-origin call; anything but the app's own
      // pages is turned away before the request can do anything.
      if (origin !== undefined && !opts.origins.allows(origin)) {
        sendJson(403, { detail: "Origin not allowed" });
        return;
      }
      if (method === "OPTIONS") {
        send(204, "", { Allow: CORS_METHODS });
        return;
      }
      const parts = splitPath(url.pathname);
      if (!parts) throw badRequest("Malformed path");
      const { best, pathMatched } = find(method, parts);
      if (!best) {
        if (pathMatched) throw new HttpError(405, `Method ${method} not allowed here`);
        throw notFound(`Not found: ${url.pathname}`);
      }
      const rawBody = await readBody(req, opts.maxBodyBytes);
      const ctx: Ctx = {
        req,
        res,
        method: method as Method,
        path: url.pathname,
        params: best.params,
        query: url.searchParams,
        body: parseBody(req.headers["content-type"], rawBody),
        rawBody,
        header: (name) => {
          const v = req.headers[name.toLowerCase()];
          return Array.isArray(v) ? v[0] : v;
        },
      };
      const reply = await best.c.route.handler(ctx);
      if ("streaming" in reply) {
        status = res.statusCode;
        return;
      }
      if ("json" in reply) {
        status = reply.status ?? 200;
        send(status, JSON.stringify(reply.json), {
          "Content-Type": "application/json; charset=utf-8",
          "Cache-Control": "no-store",
          ...reply.headers,
        });
      } else if ("html" in reply) {
        send(reply.status ?? 200, reply.html, {
          "Content-Type": "text/html; charset=utf-8",
          "Cache-Control": "no-store",
          "X-Content-Type-Options": "nosniff",
          ...reply.headers,
        });
      } else {
        send(reply.status ?? 200, reply.bytes, {
          "Content-Type": reply.contentType,
          "X-Content-Type-Options": "nosniff",
          ...reply.headers,
        });
      }
    } catch (err) {
      if (err instanceof HttpError) {
        sendJson(err.status, { detail: err.message });
      } else {
        opts.log(`${method} ${url.pathname} failed: ${(err as Error)?.stack ?? String(err)}`);
        if (!res.headersSent) sendJson(500, { detail: "Internal error" });
        else res.destroy();
      }
    } finally {
      // Only the path is logged: query strings may carry tokens.
      opts.log(`${method} ${url.pathname} -> ${status}`);
      opts.onAnswered?.({
        method,
        path: url.pathname,
        status,
        auth: typeof req.headers.authorization === "string",
      });
    }
  };
}

function readBody(req: IncomingMessage, limit: number): Promise<Buffer> {
  return new Promise((resolve, reject) => {
    const chunks: Buffer[] = [];
    let size = 0;
    let failed = false;
    req.on("data", (chunk: Buffer) => {
      if (failed) return;
      size += chunk.length;
      if (size > limit) {
        failed = true;
        reject(new HttpError(413, `Request body is larger than ${limit} bytes`));
        return;
      }
      chunks.push(chunk);
    });
    req.on("end", () => {
      if (!failed) resolve(Buffer.concat(chunks));
    });
    req.on("error", (err) => {
      if (!failed) reject(err);
    });
  });
}

function parseBody(contentType: string | undefined, raw: Buffer): unknown {
  if (raw.length === 0) return undefined;
  const type = (contentType ?? "").split(";")[0]?.trim().toLowerCase() ?? "";
  if (type === "application/x-www-form-urlencoded") {
    return Object.fromEntries(new URLSearchParams(raw.toString("utf8")));
  }
  if (type === "" || type === "application/json" || type.endsWith("+json")) {
    try {
      return JSON.parse(raw.toString("utf8")) as unknown;
    } catch {
      throw badRequest("Request body is not valid JSON");
    }
  }
  return undefined;
}

/** Starts listening on loopback only; port 0 picks a free port. */
export function listenLoopback(server: import("node:http").Server, port: number): Promise<number> {
  return new Promise((resolve, reject) => {
    const onError = (err: Error) => reject(err);
    server.once("error", onError);
    server.listen(port, "127.0.0.1", () => {
      server.off("error", onError);
      const addr = server.address();
      resolve(typeof addr === "object" && addr ? addr.port : port);
    });
  });
}

/**
 * Lets a listening server be taken off the network for a while, as a crashed or stopped peer
 * is: connections are refused, not answered with an error. The control call that asks for it
 * is answered first; every open connection is dropped; after `ms` the port is listened on again.
 */
export class Outage {
  private timer: NodeJS.Timeout | null = null;

  constructor(
    private readonly server: import("node:http").Server,
    private readonly port: () => number,
    private readonly log: (line: string) => void,
    /** Drops connections the HTTP server no longer tracks (upgraded WebSockets). */
    private readonly dropUpgraded: () => void = () => undefined,
  ) {}

  /** Goes off the network once the current answer has gone out, for `ms` milliseconds. */
  start(ms: number): void {
    if (this.timer) {
      clearTimeout(this.timer);
      this.timer = setTimeout(() => this.back(), ms);
      return;
    }
    this.timer = setTimeout(() => this.back(), ms);
    setImmediate(() => {
      this.log(`unreachable for ${ms} ms`);
      this.server.close();
      this.dropUpgraded();
      this.server.closeAllConnections();
    });
  }

  /** Stops for good, without listening again (the server is closing). */
  cancel(): void {
    if (this.timer) clearTimeout(this.timer);
    this.timer = null;
  }

  private back(): void {
    this.timer = null;
    listenLoopback(this.server, this.port()).then(
      () => this.log("reachable again"),
      (err: Error) => {
        // Someone else took the port meanwhile: keep trying, as a restarting service would.
        this.log(`cannot listen again: ${err.message}`);
        this.timer = setTimeout(() => this.back(), 100);
      },
    );
  }
}
