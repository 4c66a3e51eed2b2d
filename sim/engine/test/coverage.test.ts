// Every message type the UI's dispatcher routes is played by some scenario, end to end: each
// scenario is played over real sockets to a user who answers as a person would, and the types
// the windows were sent are recorded. Raw `send` steps are taken out first, as a frame merely
// injected shows nothing about the Engine's behaviour.
import path from "node:path";
import { pathToFileURL } from "node:url";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { request } from "../../test-support";
import {
  builtinScenarios,
  loadScenarioDir,
  type Scenario,
  type ScenarioStep,
} from "../src/scenario";
import { createProject, startTestEngine } from "./helpers";
import { User } from "./user";

/** Types no scenario plays, and why an Engine never sends them from one. */
const NOT_FROM_SCENARIOS: Record<string, string> = {};

function withoutRawSends(steps: readonly ScenarioStep[]): ScenarioStep[] {
  return steps
    .filter((s) => s.do !== "send")
    .map((s) => {
      const copy: ScenarioStep = { ...s };
      for (const branch of ["accept", "deny"]) {
        if (Array.isArray(copy[branch])) {
          copy[branch] = withoutRawSends(copy[branch] as ScenarioStep[]);
        }
      }
      return copy;
    });
}

function allScenarios(): Scenario[] {
  const byName = new Map<string, Scenario>();
  for (const s of builtinScenarios()) byName.set(s.name, s);
  for (const s of loadScenarioDir(path.join(__dirname, "../scenarios"))) byName.set(s.name, s);
  return [...byName.values()];
}

/** The UI dispatcher's own list, loaded at run time so each side keeps its own type check. */
async function handledTypes(): Promise<string[]> {
  const file = path.resolve(__dirname, "../../../ui/engine/dispatcher.ts");
  const mod = (await import(/* @vite-ignore */ pathToFileURL(file).href)) as {
    HANDLED_TYPES: readonly string[];
  };
  return [...mod.HANDLED_TYPES];
}

let engine: Awaited<ReturnType<typeof startTestEngine>>;
beforeAll(async () => {
  engine = await startTestEngine();
});
afterAll(async () => {
  await engine.close();
});

describe("scenario coverage", () => {
  it("plays every type the dispatcher handles", { timeout: 240000 }, async () => {
    const played = new Set<string>();
    for (const scenario of allScenarios()) {
      await request(engine.url, "POST", "/__sim/reset", { data: true });
      const project = await createProject(engine.url, `Coverage ${scenario.name}`);
      const user = await User.open({ url: engine.url, projectId: project.id });
      try {
        const res = await request(engine.url, "POST", "/__sim/scenario", {
          scenario: { ...scenario, steps: withoutRawSends(scenario.steps) },
        });
        expect(res.status).toBe(200);
        await user.say(`Play ${scenario.name}`);
        await user.lookAround();
        // A scenario that broke half-way would still have sent some types: it must not break.
        expect(
          user.errors().filter((e) => e.startsWith("Scenario failed")),
          `errors of ${scenario.name}`,
        ).toEqual([]);
        const types = user.receivedTypes();
        for (const t of types) played.add(t);
      } finally {
        await user.close();
      }
    }
    const handled = await handledTypes();
    const missing = handled.filter((t) => !played.has(t) && !(t in NOT_FROM_SCENARIOS));
    expect(missing, "types no scenario plays").toEqual([]);
    // An exemption that is played after all is stale.
    const stale = Object.keys(NOT_FROM_SCENARIOS).filter((t) => played.has(t));
    expect(stale, "exempted types that scenarios do play").toEqual([]);
  });
});
