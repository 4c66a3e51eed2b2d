import http from "node:http";
import type { Duplex } from "node:stream";
import { WebSocketServer } from "ws";
import { createHttpHandler, listenLoopback, Outage, type Route } from "../../shared/http";
import { silentLog, type Log } from "../../shared/log";
import { OriginPolicy, originList } from "../../shared/origins";
import { Connection } from "./connection";
import { controlRoutes } from "./control";
import { Engine } from "./engine";
import { engineRoutes } from "./routes";
import { builtinScenarios, loadScenarioDir, type Scenario } from "./scenario";

export interface EngineServerOptions {
  port: number;
  dataDir: string;
  testControl?: boolean;
  paceMs?: number;
  scenarioDir?: string;
  defaultScenario?: string;
  platformUrl?: string;
  /** Extra allowed origins besides the app's own. */
  extraOrigins?: string;
  deleteCode?: string;
  log?: Log;
}

export interface EngineServer {
  port: number;
  url: string;
  engine: Engine;
  close(): Promise<void>;
}

const MAX_BODY = 5 * 1024 * 1024;
const MAX_FRAME = 16 * 1024 * 1024;

function rejectUpgrade(socket: Duplex, status: string): void {
  socket.end(`HTTP/1.1 ${status}\r\nConnection: close\r\nContent-Length: 0\r\n\r\n`);
}

export async function startEngineServer(opts: EngineServerOptions): Promise<EngineServer> {
  const log = opts.log ?? silentLog;
  const scenarios = new Map<string, Scenario>();
  for (const s of builtinScenarios()) scenarios.set(s.name, s);
  if (opts.scenarioDir) for (const s of loadScenarioDir(opts.scenarioDir)) scenarios.set(s.name, s);

  const paceMs = opts.paceMs ?? 30;
  const engine = new Engine({
    dataDir: opts.dataDir,
    log,
    paceMs,
    scenarios: [...scenarios.values()],
    defaultScenario: opts.defaultScenario ?? "default",
    platformUrl: opts.platformUrl,
    deleteCode: opts.deleteCode,
  });

  const origins = new OriginPolicy(originList(opts.extraOrigins));
  const routes: Route[] = [...engineRoutes(engine)];
  let outage: Outage | null = null;
  if (opts.testControl) {
    routes.push(...controlRoutes(engine, paceMs, (ms) => outage?.start(ms)));
  }
  const server = http.createServer(
    createHttpHandler({ routes, origins, log, maxBodyBytes: MAX_BODY }),
  );

  const wss = new WebSocketServer({ noServer: true, maxPayload: MAX_FRAME });
  let nextConnId = 1;
  server.on("upgrade", (req, socket, head) => {
    // The HTTP server lets go of an upgraded socket; a peer that resets it must not end us.
    socket.on("error", (err) => log(`upgrade socket error: ${err.message}`));
    const path = new URL(req.url ?? "/", "http://127.0.0.1").pathname;
    if (path !== "/ws") return rejectUpgrade(socket, "404 Not Found");
    // Only the app's own pages may drive the Engine; a web page in a browser may not.
    const origin = req.headers.origin;
    if (!origins.allows(origin)) {
      log(`refused WebSocket from origin ${origin ?? "(none)"}`);
      return rejectUpgrade(socket, "403 Forbidden");
    }
    wss.handleUpgrade(req, socket, head, (ws) => {
      const conn = new Connection(nextConnId++, ws, origin ?? "", () => engine.hostile);
      engine.connections.set(conn.id, conn);
      log(`ws#${conn.id} connected`);
      // Frames are handled one after another, in the order the window sent them.
      let queue = Promise.resolve();
      ws.on("message", (data, isBinary) => {
        const text = isBinary ? "" : data.toString();
        queue = queue.then(() => engine.receive(conn, text));
      });
      ws.on("close", () => {
        conn.closed = true;
        log(`ws#${conn.id} closed`);
      });
      ws.on("error", (err) => log(`ws#${conn.id} error: ${err.message}`));
    });
  });

  const port = await listenLoopback(server, opts.port);
  const url = `http://127.0.0.1:${port}`;
  outage = new Outage(
    server,
    () => port,
    log,
    () => {
      for (const client of wss.clients) client.terminate();
    },
  );
  return {
    port,
    url,
    engine,
    close: async () => {
      outage?.cancel();
      engine.stopAllTurns();
      for (const client of wss.clients) client.terminate();
      wss.close();
      if (server.listening) await new Promise<void>((resolve) => server.close(() => resolve()));
      server.closeAllConnections();
    },
  };
}
