import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { Program, stopDisplay } from "../lib/program";
import { platformUrl, StandIns } from "../lib/standins";
import { demoAccount, demoMessage, runTour } from "../lib/tour";

afterAll(() => stopDisplay());

interface Received {
  connections: Array<{ messages: Array<{ type: string }> }>;
}

const PNG_SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

describe("the first-run tour", () => {
  let standIns: StandIns;
  let program: Program;
  const outDir = process.env.NORB_TOUR_OUT ?? mkdtempSync(join(tmpdir(), "norb-e2e-tour-"));

  beforeAll(async () => {
    standIns = await StandIns.start();
    program = await Program.launch();
  });

  afterAll(async () => {
    try {
      await program?.quit();
    } finally {
      await standIns?.stop();
      if (!process.env.NORB_TOUR_OUT) rmSync(outDir, { recursive: true, force: true });
    }
  });

  it("signs the demo account in through the website, and pictures the turn at each moment", async () => {
    const result = await runTour(program, {
      platformUrl,
      outDir,
      projectsDir: join(program.dataHome, "projects"),
      log: (line) => console.log(`[tour] ${new Date().toISOString()} ${line}`),
    });

    expect(result.screenshots.map((path) => path.slice(outDir.length + 1))).toEqual([
      "1-signed-in.png",
      "2-reply-streaming.png",
      "3-request-gate.png",
      "4-developer-running.png",
    ]);
    for (const path of result.screenshots) {
      const bytes = readFileSync(path);
      expect(bytes.subarray(0, 8)).toEqual(PNG_SIGNATURE);
      expect(bytes.length).toBeGreaterThan(10_000);
    }
    expect(result.accountName).toContain(demoAccount.name);
    expect(result.replyText).toContain(demoMessage);
    expect(result.gateButtons).toEqual(["Not Yet", "Build This Step"]);

    // The sign-in went the real way: the website's code, exchanged by the program itself.
    const { requests } = await standIns.platformControl<{
      requests: Array<{ method: string; path: string }>;
    }>("requests");
    expect(requests.map((r) => `${r.method} ${r.path}`)).toEqual(
      expect.arrayContaining(["POST /login", "POST /auth/exchange"]),
    );
    // Accepting the gate reached the Engine.
    const sentTypes = async () => {
      const { connections } = await standIns.engineControl<Received>("received");
      return connections.flatMap((c) => c.messages.map((m) => m.type));
    };
    await expect.poll(sentTypes).toContain("request_response");
  }, 180_000);
});
