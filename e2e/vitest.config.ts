import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    include: ["specs/**/*.e2e.ts"],
    // One program window at a time: the specs share the display and the ports.
    fileParallelism: false,
    testTimeout: 60_000,
    hookTimeout: 60_000,
  },
});
