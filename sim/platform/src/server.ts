import http from "node:http";
import {
  createHttpHandler,
  HttpError,
  listenLoopback,
  Outage,
  type Route,
} from "../../shared/http";
import { silentLog, type Log } from "../../shared/log";
import { OriginPolicy, originList } from "../../shared/origins";
import { controlRoutes, type ControlState } from "./control";
import { SupportHub, type Platform } from "./platform";
import { platformRoutes } from "./routes";
import type { PlatformSettings } from "./settings";
import { PlatformState } from "./state";

export interface PlatformServerOptions {
  port: number;
  settings: PlatformSettings;
  testControl?: boolean;
  extraOrigins?: string;
  log?: Log;
}

export interface PlatformServer {
  port: number;
  url: string;
  platform: Platform;
  close(): Promise<void>;
}

const MAX_BODY = 16 * 1024 * 1024;
const KEEP_ALIVE_MS = 15_000;

export async function startPlatformServer(opts: PlatformServerOptions): Promise<PlatformServer> {
  const log = opts.log ?? silentLog;
  const initial = { ...opts.settings, recoveryCodes: [...opts.settings.recoveryCodes] };
  const state = new PlatformState({ ...initial, recoveryCodes: [...initial.recoveryCodes] });
  const platform: Platform = { state, support: new SupportHub(state, initial.supportReplyMs), log };
  const control: ControlState = { requests: [], faults: [] };

  // Failures injected by tests answer before the real handler runs.
  const withFaults = (route: Route): Route => ({
    ...route,
    handler: (ctx) => {
      const fault = control.faults.find(
        (f) => f.remaining > 0 && f.path === ctx.path && (!f.method || f.method === ctx.method),
      );
      if (fault) {
        fault.remaining -= 1;
        control.faults = control.faults.filter((f) => f.remaining > 0);
        throw new HttpError(fault.status, "Injected failure");
      }
      return route.handler(ctx);
    },
  });

  const routes: Route[] = platformRoutes(platform).map(withFaults);
  let outage: Outage | null = null;
  if (opts.testControl) {
    routes.push(...controlRoutes(platform, control, initial, (ms) => outage?.start(ms)));
  }

  const origins = new OriginPolicy(originList(opts.extraOrigins));
  const server = http.createServer(
    createHttpHandler({
      routes,
      origins,
      log,
      maxBodyBytes: MAX_BODY,
      onAnswered: (entry) => {
        if (entry.path.startsWith("/__sim/")) return;
        control.requests.push({ ...entry, at: new Date().toISOString() });
        if (control.requests.length > 2000) control.requests.splice(0, 1000);
      },
    }),
  );
  const port = await listenLoopback(server, opts.port);
  const url = `http://127.0.0.1:${port}`;
  // The website's own forms post back to it, naming its origin.
  origins.add(url);
  origins.add(`http://localhost:${port}`);
  // Support streams are plain HTTP responses: dropping the connections ends them.
  outage = new Outage(server, () => port, log);
  const keepAlive = setInterval(() => platform.support.keepAlive(), KEEP_ALIVE_MS);
  keepAlive.unref();

  return {
    port,
    url,
    platform,
    close: async () => {
      outage?.cancel();
      clearInterval(keepAlive);
      platform.support.close();
      if (server.listening) await new Promise<void>((resolve) => server.close(() => resolve()));
      server.closeAllConnections();
    },
  };
}
