// @vitest-environment node
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { build } from "vite";
import { afterAll, describe, expect, it, vi } from "vitest";
import { bundleBudget, type BundleBudget } from "./vite.config";

// The shared test setup clears the page's storage after each test; a build has none.
vi.stubGlobal("localStorage", { clear: () => {} });

// An entry of about 20 kB that gzip squeezes to about 2 kB, and a chunk of about 5 kB it loads.
const fixture = mkdtempSync(join(tmpdir(), "norb-budget-"));
writeFileSync(join(fixture, "index.html"), '<script type="module" src="./main.js"></script>');
writeFileSync(
  join(fixture, "main.js"),
  `document.title = "${"a".repeat(20_000)}"; import("./later.js");`,
);
writeFileSync(join(fixture, "later.js"), `document.title = "${"b".repeat(5_000)}";`);
afterAll(() => rmSync(fixture, { recursive: true, force: true }));

const buildWith = (...budgets: BundleBudget[]) =>
  build({
    configFile: false,
    root: fixture,
    logLevel: "silent",
    plugins: [bundleBudget(...budgets)],
    build: { write: false, minify: false },
  });

const roomy = { rawBytes: 100_000, gzipBytes: 100_000 };

describe("chunk size budgets", () => {
  it("lets a build within the budgets through", async () => {
    await expect(buildWith(roomy, { ...roomy, chunk: "later" })).resolves.toBeDefined();
  });

  it("holds a loaded chunk to its own budget", async () => {
    await expect(
      buildWith(roomy, { chunk: "later", rawBytes: 1_000, gzipBytes: 1_000 }),
    ).rejects.toThrow(
      /The chunk later \(assets\/later-\w+\.js\) is over its size budget: 5\.\d kB raw/,
    );
  });

  it("fails when a budget names a chunk the build no longer has", async () => {
    await expect(buildWith(roomy, { ...roomy, chunk: "renamed" })).rejects.toThrow(
      "The chunk renamed is not in the build",
    );
  });

  it.each([
    [
      "raw",
      { rawBytes: 10_000, gzipBytes: 100_000 },
      /over its size budget: \d+\.\d kB raw, budget 10\.0 kB\./,
    ],
    [
      "gzip",
      { rawBytes: 100_000, gzipBytes: 50 },
      /over its size budget: \d+\.\d kB gzip, budget 0\.1 kB\./,
    ],
  ])("fails the build when the %s size is over", async (_kind, budget, message) => {
    await expect(buildWith(budget)).rejects.toThrow(message);
  });
});
