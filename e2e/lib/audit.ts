// Accessibility audit of a program window: axe-core injected into the page through the driver.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import type { WebDriverSession } from "./webdriver";

const axeSource = readFileSync(
  createRequire(import.meta.url).resolve("axe-core/axe.min.js"),
  "utf8",
);

export interface Violation {
  id: string;
  impact: string;
  help: string;
  nodes: { target: string[]; summary: string }[];
}

/**
 * The serious and critical violations on the window's current page, read by axe-core, outside
 * the elements matching `exclude`.
 */
export async function seriousViolations(
  session: WebDriverSession,
  exclude: string[] = [],
): Promise<Violation[]> {
  await session.execute(`if (!window.axe) { ${axeSource}\n }`);
  const json = await session.executeAsync<string>(
    `
    const done = arguments[arguments.length - 1];
    window.axe
      .run({ exclude: arguments[0] }, { resultTypes: ["violations"] })
      .then((r) => done(JSON.stringify(r.violations.map((v) => ({
        id: v.id,
        impact: v.impact,
        help: v.help,
        nodes: v.nodes.map((n) => ({ target: n.target, summary: n.failureSummary })),
      })))))
      .catch((e) => done(JSON.stringify({ error: String(e) })));`,
    [exclude],
  );
  const result = JSON.parse(json) as Violation[] | { error: string };
  if (!Array.isArray(result)) throw new Error(`axe-core failed: ${result.error}`);
  return result.filter((v) => v.impact === "serious" || v.impact === "critical");
}

/** One line per failing element: rule id, target and what is wrong. */
export function describeViolations(violations: Violation[]): string {
  return violations
    .flatMap((v) =>
      v.nodes.map(
        (n) =>
          `${v.id} (${v.impact}) ${n.target.join(" ")}: ${n.summary.replace(/\s+/g, " ").trim()}`,
      ),
    )
    .join("\n");
}
