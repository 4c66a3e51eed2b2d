import { fileURLToPath } from "node:url";
import { gzipSync } from "node:zlib";
import react from "@vitejs/plugin-react";
import type { Plugin } from "vite";
import { defineConfig } from "vitest/config";

// The first bundle the page loads is fetched, parsed and run before the UI's first script is
// done, and the chunk it loads next draws the first screen, so their sizes are start-up time: the
// build fails when either outgrows its budget.
export interface BundleBudget {
  /** The dynamic chunk of this name; without one, the entry chunk. */
  chunk?: string;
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

type BundleOutput = { type: string; isDynamicEntry?: boolean; name?: string };

/** The chunk a dynamic import of that module name turns into. */
function isDynamicChunk(output: BundleOutput, name: string): boolean {
  return output.type === "chunk" && output.isDynamicEntry === true && output.name === name;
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

/** Fails the build when a chunk is over its budget, or is missing; prints the sizes otherwise. */
export function bundleBudget(...budgets: BundleBudget[]): Plugin {
  return {
    name: "norb-bundle-budget",
    apply: "build",
    generateBundle(_options, bundle) {
      const chunks = Object.values(bundle).filter((output) => output.type === "chunk");
      for (const budget of budgets) {
        const name = budget.chunk ? `chunk ${budget.chunk}` : "entry chunk";
        const what = `The ${name}`;
        const output = chunks.find((chunk) =>
          budget.chunk ? isDynamicChunk(chunk, budget.chunk) : chunk.isEntry,
        );
        if (!output) {
          this.error(`${what} is not in the build: its size budget in vite.config.ts names it.`);
        }
        const size = entrySize(output.fileName, output.code);
        const overruns = budgetOverruns(size, budget);
        if (overruns.length > 0) {
          this.error(
            `${what} (${size.fileName}) is over its size budget: ${overruns.join("; ")}. ` +
              "Load the new code later (a dynamic import) or raise the budget in vite.config.ts " +
              "if the growth is meant.",
          );
        }
        this.info(
          `${name} ${size.fileName}: ${kB(size.rawBytes)} raw ` +
            `(budget ${kB(budget.rawBytes)}), ${kB(size.gzipBytes)} gzip (budget ${kB(budget.gzipBytes)})`,
        );
      }
    },
  };
}

/**
 * Starts fetching a dynamic chunk with the page, so that loading it from a small first script
 * costs no extra round trip once that script runs. Its style sheets are the page's own: the
 * page's first frame is drawn with them, in the order the program imports them.
 */
export function preloadChunk(name: string): Plugin {
  return {
    name: "norb-preload-chunk",
    apply: "build",
    transformIndexHtml: {
      order: "post",
      handler(_html, context) {
        const chunk = Object.values(context.bundle ?? {}).find((output) =>
          isDynamicChunk(output, name),
        );
        if (!chunk || chunk.type !== "chunk") {
          throw new Error(`There is no chunk ${name} to preload: vite.config.ts names it.`);
        }
        const href = (file: string) => `/${file}`;
        return [
          ...[...(chunk.viteMetadata?.importedCss ?? [])].map((css) => ({
            tag: "link",
            attrs: { rel: "stylesheet", crossorigin: true, href: href(css) },
            injectTo: "head" as const,
          })),
          {
            tag: "link",
            attrs: { rel: "modulepreload", crossorigin: true, href: href(chunk.fileName) },
            injectTo: "head" as const,
          },
        ];
      },
    },
  };
}

/** The chunk the first script loads to draw the first screen. */
const FIRST_SCREEN_CHUNK = "renderRoot";

const uiRoot = fileURLToPath(new URL(".", import.meta.url));

export default defineConfig({
  root: `${uiRoot}assets`,
  publicDir: `${uiRoot}assets/public`,
  // About a tenth above each chunk's size when its budget was set: the first script (31 kB raw,
  // 11.5 kB gzip: the drag strips, crash reporting and the host bridge) and the loading screen's
  // chunk it loads (318 kB, 103 kB gzip: React's renderer is two thirds of it), with the rest of
  // the main window's program loaded behind the loading screen and the secondary windows' programs
  // on their own. Growth beyond that should be a decision, not an accident.
  plugins: [
    react(),
    bundleBudget(
      { rawBytes: 35_000, gzipBytes: 13_000 },
      { chunk: FIRST_SCREEN_CHUNK, rawBytes: 350_000, gzipBytes: 114_000 },
    ),
    preloadChunk(FIRST_SCREEN_CHUNK),
  ],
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
