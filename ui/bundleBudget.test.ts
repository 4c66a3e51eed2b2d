// @vitest-environment node
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { build } from "vite";
import { afterAll, describe, expect, it, vi } from "vitest";
import { bundleBudget, type BundleBudget } from "./vite.config";

// The shared test setup clears the page's storage after each test; a build has none.
vi.stubGlobal("localStorage", { clear: () => {} });

// An entry of about 20 kB that gzip squeezes to well under 1 kB.
const fixture = mkdtempSync(join(tmpdir(), "norb-budget-"));
writeFileSync(join(fixture, "index.html"), '<script type="module" src="./main.js"></script>');
writeFileSync(join(fixture, "main.js"), `document.title = "${"a".repeat(20_000)}";`);
afterAll(() => rmSync(fixture, { recursive: true, force: true }));

const buildWith = (budget: BundleBudget) =>
  build({
    configFile: false,
    root: fixture,
    logLevel: "silent",
    plugins: [bundleBudget(budget)],
    build: { write: false, minify: false },
  });

describe("entry chunk size budget", () => {
  it("lets a build within the budget through", async () => {
    await expect(buildWith({ rawBytes: 100_000, gzipBytes: 100_000 })).resolves.toBeDefined();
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
      /over its size budget: 0\.\d kB gzip, budget 0\.1 kB\./,
    ],
  ])("fails the build when the %s size is over", async (_kind, budget, message) => {
    await expect(buildWith(budget)).rejects.toThrow(message);
  });
});
