import { fileURLToPath } from "node:url";
import react from "@vitejs/plugin-react";
import { defineConfig } from "vitest/config";

const uiRoot = fileURLToPath(new URL(".", import.meta.url));

export default defineConfig({
  root: `${uiRoot}assets`,
  publicDir: `${uiRoot}assets/public`,
  plugins: [react()],
  base: "/",
  build: {
    outDir: `${uiRoot}dist`,
    emptyOutDir: true,
    // The page is served from the program itself; one chunk keeps start-up to a
    // single request chain.
    assetsInlineLimit: 0,
    sourcemap: false,
  },
  server: { port: 5173, strictPort: true, fs: { allow: [uiRoot] } },
  test: {
    root: uiRoot,
    environment: "jsdom",
    include: ["**/*.test.{ts,tsx}"],
    exclude: ["node_modules/**", "dist/**"],
    setupFiles: [`${uiRoot}vitest.setup.ts`],
  },
});
