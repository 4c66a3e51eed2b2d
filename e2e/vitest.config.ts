import { defineConfig } from "vitest/config";
import { parallelFiles } from "./lib/endpoints";

export default defineConfig({
  test: {
    include: ["specs/**/*.e2e.ts"],
    // Each worker has its own display, ports and project folder (lib/endpoints.ts), so spec
    // files may run side by side (`NORB_E2E_WORKERS`); by default they take turns.
    fileParallelism: parallelFiles > 1,
    maxWorkers: parallelFiles,
    testTimeout: 60_000,
    hookTimeout: 60_000,
  },
});
