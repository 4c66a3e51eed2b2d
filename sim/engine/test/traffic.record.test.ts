// Records what the stand-in Engine sends a main window, a live test viewer and
// a versions window while each scenario plays, accepting every gate and
// answering every question batch, plus a designer turn and the snapshots
// before and after. The UI's dispatcher fuzz test mutates these frames.
// Runs only when asked:
//   NORB_RECORD_TRAFFIC=1 npx vitest run engine/test/traffic.record.test.ts
import fs from "node:fs";
import path from "node:path";
import { afterAll, describe, it } from "vitest";
import type { Window } from "../../test-support";
import { createProject, openProject, startTestEngine, useScenario } from "./helpers";

const OUT = path.resolve(__dirname, "../../../ui/engine/fuzzTraffic.json");
const SCENARIOS = ["quick", "blocks", "long-reply", "gate", "default", "testing"];
/** A turn is over once nothing has come for this long. */
const QUIET_MS = 1500;
const TURN_LIMIT_MS = 60_000;

/** Long texts (pictures of the test browsers above all) are cut: the fuzz test makes its own. */
const TEXT_LIMIT = 400;
const trimmed = (key: string, value: unknown) =>
  typeof value === "string" && value.length > TEXT_LIMIT ? value.slice(0, TEXT_LIMIT) : value;

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

/** Waits until the windows have been quiet, answering gates and questions as they come. */
async function playOut(main: Window, windows: Window[]): Promise<void> {
  const answered = new Set<string>();
  const started = Date.now();
  let seen = -1;
  let quietSince = Date.now();
  while (Date.now() - started < TURN_LIMIT_MS) {
    for (const m of main.messages) {
      const gate = m.type === "request_gate" ? m.data.request_id : undefined;
      if (typeof gate === "string" && !answered.has(gate)) {
        answered.add(gate);
        main.send("request_response", { request_id: gate, accepted: true });
      }
      const batch = m.type === "questions_open" ? m.data.batch_id : undefined;
      if (typeof batch === "string" && !answered.has(batch)) {
        answered.add(batch);
        main.send("submit_questions", { batch_id: batch, answers: {} });
      }
    }
    const count = windows.reduce((sum, w) => sum + w.messages.length, 0);
    if (count !== seen) {
      seen = count;
      quietSince = Date.now();
    } else if (Date.now() - quietSince > QUIET_MS) {
      return;
    }
    await sleep(50);
  }
}

describe.runIf(process.env.NORB_RECORD_TRAFFIC === "1")("stand-in traffic", () => {
  const recorded: Record<string, unknown[]> = {};
  afterAll(() => {
    fs.writeFileSync(OUT, `${JSON.stringify(recorded, trimmed)}\n`);
  });

  it.each(SCENARIOS)("scenario %s", { timeout: TURN_LIMIT_MS * 2 }, async (scenario) => {
    const engine = await startTestEngine({ scenarioDir: path.resolve(__dirname, "../scenarios") });
    try {
      const project = await createProject(engine.url);
      const main = await openProject(engine.url, project.id);
      const viewer = await openProject(engine.url, project.id);
      viewer.win.sendRaw(JSON.stringify({ type: "ta_view_open", viewer_id: "viewer-1" }));
      const versions = await openProject(engine.url, project.id);
      await useScenario(engine.url, scenario);
      main.win.send("user_message", {
        project_id: project.id,
        content: "Build a small notes app",
        message_id: "m-1",
      });
      await playOut(main.win, [main.win, viewer.win]);
      if (scenario === "default") {
        main.win.send("designer_message", { text: "Make the header blue", message_id: "d-1" });
        await playOut(main.win, [main.win]);
      }
      versions.win.send("rewind_timeline_request");
      main.win.send("project_switch", { project_id: project.id });
      await playOut(main.win, [main.win, versions.win]);
      recorded[scenario] = [
        ...main.win.messages,
        ...viewer.win.messages.filter((m) => m.type.startsWith("ta_")),
        ...versions.win.messages.filter((m) => m.type === "rewind_timeline"),
      ];
      await Promise.all([main.win.close(), viewer.win.close(), versions.win.close()]);
    } finally {
      await engine.close();
    }
  });
});
