// Bundles each stand-in into one file, so a stand-in runs with nothing but a node runtime
// beside its dist/index.js (the layout the host expects of the Engine's "sidecar" folder).
import { build } from "esbuild";

const targets = [
  { entry: "engine/src/index.ts", out: "engine/dist/index.js" },
  { entry: "platform/src/index.ts", out: "platform/dist/index.js" },
];

for (const { entry, out } of targets) {
  await build({
    entryPoints: [entry],
    outfile: out,
    bundle: true,
    platform: "node",
    target: "node20",
    format: "cjs",
    sourcemap: "linked",
    legalComments: "none",
    logLevel: "warning",
  });
  console.log(`built ${out}`);
}
