import { fileURLToPath } from "node:url";
import { gzipSync } from "node:zlib";
import react from "@vitejs/plugin-react";
import type { Plugin } from "vite";
import { defineConfig } from "vitest/config";

// The first bundle the page loads is fetched, parsed and run before the UI's first script is
// done, so its size is start-up time: the build fails when its entry chunk outgrows the budget.
export interface BundleBudget {
  rawBytes: number;
  gzipBytes: number;
}

interface EntrySize {
  fileName: string;
  rawBytes: number;
  gzipBytes: number;
}

function entrySize(fileName: string, code: string): EntrySize {
  const bytes = Buffer.from(code, "utf8");
  return { fileName, rawBytes: bytes.length, gzipBytes: gzipSync(bytes).length };
}

const kB = (bytes: number) => `${(bytes / 1000).toFixed(1)} kB`;

/** The ways an entry chunk exceeds its budget, each as a line of the build's error. */
function budgetOverruns(size: EntrySize, budget: BundleBudget): string[] {
  const overruns: string[] = [];
  if (size.rawBytes > budget.rawBytes) {
    overruns.push(`${kB(size.rawBytes)} raw, budget ${kB(budget.rawBytes)}`);
  }
  if (size.gzipBytes > budget.gzipBytes) {
    overruns.push(`${kB(size.gzipBytes)} gzip, budget ${kB(budget.gzipBytes)}`);
  }
  return overruns;
}

/** Fails the build when an entry chunk is over the budget; prints the entry's size otherwise. */
export function bundleBudget(budget: BundleBudget): Plugin {
  return {
    name: "norb-bundle-budget",
    apply: "build",
    generateBundle(_options, bundle) {
      for (const output of Object.values(bundle)) {
        if (output.type !== "chunk" || !output.isEntry) continue;
        const size = entrySize(output.fileName, output.code);
        const overruns = budgetOverruns(size, budget);
        if (overruns.length > 0) {
          this.error(
            `The entry chunk ${size.fileName} is over its size budget: ${overruns.join("; ")}. ` +
              "Load the new code later (a dynamic import) or raise the budget in vite.config.ts " +
              "if the growth is meant.",
          );
        }
        this.info(
          `entry chunk ${size.fileName}: ${kB(size.rawBytes)} raw (budget ${kB(budget.rawBytes)}), ` +
            `${kB(size.gzipBytes)} gzip (budget ${kB(budget.gzipBytes)})`,
        );
      }
    },
  };
}

const uiRoot = fileURLToPath(new URL(".", import.meta.url));

export default defineConfig({
  root: `${uiRoot}assets`,
  publicDir: `${uiRoot}assets/public`,
  // About a tenth above the entry chunk's size when the budget was set (349 kB raw, 112 kB gzip:
  // the loading screen and the crash reporter, with the rest of the main window's program loaded
  // behind the loading screen and the secondary windows' programs on their own): growth beyond
  // that should be a decision, not an accident.
  plugins: [react(), bundleBudget({ rawBytes: 384_000, gzipBytes: 124_000 })],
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
