// Each test worker has its own ports and project folder, so spec files can run side by side;
// the first keeps the program's built-in ports (Engine 28990, platform 28991).
// NORB_E2E_SLOT (1, 2, ...) moves a whole run to ports and folders of its own, so runs from two
// checkouts on one machine do not meet.
const worker = Math.max(1, Number(process.env.VITEST_POOL_ID ?? "1") || 1);
const slot = Math.max(0, Math.floor(Number(process.env.NORB_E2E_SLOT ?? "0")) || 0);

export const enginePort = 28990 + 100 * slot + 10 * (worker - 1);
export const platformPort = enginePort + 1;
export const engineUrl = `http://127.0.0.1:${enginePort}`;
export const platformUrl = `http://127.0.0.1:${platformPort}`;

/** Where specs ask the Engine to create their projects. */
export const projectsRoot =
  (slot === 0 ? "/tmp/norb-e2e-projects" : `/tmp/norb-e2e-projects-s${slot}`) +
  (worker === 1 ? "" : `-${worker}`);

/** Points the program at this worker's stand-ins. */
export const endpointEnv: Record<string, string> = {
  NORB_ENGINE_PORT: String(enginePort),
  NORB_PLATFORM_URL: platformUrl,
  NORB_WEBSITE_URL: platformUrl,
};

/** How many spec files run at once (`NORB_E2E_WORKERS`, 1 unless set). */
export const parallelFiles = Math.max(1, Number(process.env.NORB_E2E_WORKERS ?? "1") || 1);
