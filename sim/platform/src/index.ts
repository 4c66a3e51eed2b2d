import { envFlag, parseArgs, parsePort } from "../../shared/args";
import { consoleLog } from "../../shared/log";
import { startPlatformServer } from "./server";
import { settingsFromEnv } from "./settings";

const log = consoleLog("platform");

async function main(): Promise<void> {
  const args = parseArgs(process.argv.slice(2), ["port"]);
  const env = process.env;
  const testControl = args.flags.has("test-control") || envFlag(env.SIM_TEST_CONTROL);
  const server = await startPlatformServer({
    port: parsePort(args.values.get("port") ?? env.PORT, 28991),
    settings: settingsFromEnv(env),
    testControl,
    extraOrigins: env.SIM_ALLOWED_ORIGINS,
    log,
  });
  log(`listening on ${server.url} (sign-in page ${server.url}/login)`);
  if (testControl) log(`test control API on ${server.url}/__sim/`);
  if (!env.SIM_USER_PASSWORD) log("seeded accounts use the default password (see sim/README.md)");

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
