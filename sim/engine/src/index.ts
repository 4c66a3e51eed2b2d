import fs from "node:fs";
import path from "node:path";
import { envFlag, parseArgs, parseNonNegative, parsePort } from "../../shared/args";
import { consoleLog } from "../../shared/log";
import { startEngineServer } from "./server";

const log = consoleLog("engine");

async function main(): Promise<void> {
  const args = parseArgs(process.argv.slice(2), [
    "app-data-dir",
    "port",
    "scenario",
    "scenario-dir",
    "pace-ms",
  ]);
  const env = process.env;
  const dataDir = path.resolve(args.values.get("app-data-dir") ?? ".norb-data");
  fs.mkdirSync(dataDir, { recursive: true });
  // Next to the bundle in a checkout; absent in a bare sidecar layout, where the bundled
  // scenarios are all there is.
  const besideBundle = path.join(__dirname, "..", "scenarios");
  const scenarioDir =
    args.values.get("scenario-dir") ??
    env.SIM_SCENARIO_DIR ??
    (fs.existsSync(besideBundle) ? besideBundle : undefined);
  const platformUrl = env.NORB_PLATFORM_URL?.replace(/\/+$/, "") || undefined;
  const verify = env.SIM_VERIFY_TOKENS !== "0";

  const testControl = args.flags.has("test-control") || envFlag(env.SIM_TEST_CONTROL);
  const server = await startEngineServer({
    port: parsePort(args.values.get("port") ?? env.PORT, 28990),
    dataDir,
    testControl,
    paceMs: parseNonNegative(args.values.get("pace-ms") ?? env.SIM_PACE_MS, 30, "pace"),
    scenarioDir,
    defaultScenario: args.values.get("scenario") ?? env.SIM_SCENARIO ?? "default",
    platformUrl: verify ? platformUrl : undefined,
    extraOrigins: env.SIM_ALLOWED_ORIGINS,
    deleteCode: env.SIM_DELETE_CODE || undefined,
    log,
  });
  log(`listening on ${server.url} (ws ${server.url.replace("http", "ws")}/ws)`);
  log(`data directory ${dataDir}`);
  if (testControl) log(`test control API on ${server.url}/__sim/`);
  log(`platform ${platformUrl ?? "(not set)"}${verify ? "" : " (token checks off)"}`);
  if (env.GEMINI_EXPLICIT_CACHE)
    log(`GEMINI_EXPLICIT_CACHE=${env.GEMINI_EXPLICIT_CACHE} (ignored)`);
  if (env.PLAYWRIGHT_BROWSERS_PATH) log("PLAYWRIGHT_BROWSERS_PATH set (ignored)");
  if (server.engine.scenarios.size) {
    log(`scenarios: ${[...server.engine.scenarios.keys()].join(", ")}`);
  }

  const stop = () => {
    log("stopping");
    void server.close().then(() => process.exit(0));
  };
  process.on("SIGINT", stop);
  process.on("SIGTERM", stop);
}

main().catch((err: unknown) => {
  const e = err as NodeJS.ErrnoException;
  if (e.code === "EADDRINUSE") log(`port in use: ${e.message}`);
  else log(`failed to start: ${e.stack ?? String(err)}`);
  process.exit(1);
});
