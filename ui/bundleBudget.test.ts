// @vitest-environment node
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { build } from "vite";
import { afterAll, describe, expect, it, vi } from "vitest";
import { bundleBudget, type BundleBudget, preloadChunk } from "./vite.config";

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
      /The chunk later \(assets\/later-[\w-]+\.js\) is over its size budget: 5\.\d kB raw/,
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

describe("preloading the first screen's chunk", () => {
  // The chunk's own style sheets, one of them through a module it imports.
  const preloadFixture = mkdtempSync(join(tmpdir(), "norb-preload-"));
  writeFileSync(
    join(preloadFixture, "index.html"),
    '<html><head></head><body><script type="module" src="./main.js"></script></body></html>',
  );
  writeFileSync(join(preloadFixture, "main.js"), 'import("./screen.js");');
  writeFileSync(
    join(preloadFixture, "screen.js"),
    'import "./first.css"; import { part } from "./part.js"; document.title = part;',
  );
  writeFileSync(join(preloadFixture, "part.js"), 'import "./second.css"; export const part = "p";');
  writeFileSync(join(preloadFixture, "first.css"), "body { color: red; }");
  writeFileSync(join(preloadFixture, "second.css"), "body { background: blue; }");
  afterAll(() => rmSync(preloadFixture, { recursive: true, force: true }));

  /** The built page and the text of each built file, by its address in the page. */
  const buildPage = async (name: string) => {
    const result = await build({
      configFile: false,
      root: preloadFixture,
      logLevel: "silent",
      plugins: [preloadChunk(name)],
      build: { write: false, minify: false },
    });
    const { output } = (Array.isArray(result) ? result[0] : result) as {
      output: Array<{ fileName: string; source?: unknown; code?: string }>;
    };
    const files = new Map(output.map((o) => [`/${o.fileName}`, String(o.source ?? o.code ?? "")]));
    return { page: files.get("/index.html") ?? "", files };
  };

  it("puts the chunk's style sheets in the page as blocking sheets before its module preload", async () => {
    const { page, files } = await buildPage("screen");
    const links = [...page.matchAll(/<link rel="(\w+)"[^>]*href="([^"]+)"/g)].map(
      ([, rel, href]) => ({ rel, href: href ?? "" }),
    );
    expect(links.map(({ rel, href }) => `${rel} ${href}`)).toEqual([
      expect.stringMatching(/^stylesheet \/assets\/screen-[\w-]+\.css$/),
      expect.stringMatching(/^modulepreload \/assets\/screen-[\w-]+\.js$/),
    ]);
    // Both sheets, in the order the chunk imports them: the page draws its first frame with them.
    const css = files.get(links[0]?.href ?? "") ?? "";
    expect(css.indexOf("color: red")).toBeGreaterThanOrEqual(0);
    expect(css.indexOf("color: red")).toBeLessThan(css.indexOf("background: blue"));
  });

  it("fails the build when the chunk it names is not there", async () => {
    await expect(buildPage("renamed")).rejects.toThrow("There is no chunk renamed to preload");
  });
});
