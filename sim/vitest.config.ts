import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    include: ["engine/test/**/*.test.ts", "platform/test/**/*.test.ts"],
    // The servers under test are real processes and sockets; keep the load modest on shared machines.
    maxWorkers: 2,
    testTimeout: 20000,
    hookTimeout: 20000,
  },
});
