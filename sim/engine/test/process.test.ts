import fs from "node:fs";
import path from "node:path";
import { beforeAll, describe, expect, it } from "vitest";
import { request, tempDir } from "../../test-support";
import { bundle, startProcess } from "../../test-support/process";
import { openProject } from "./helpers";

let script: string;

beforeAll(async () => {
  script = await bundle("engine/src/index.ts");
});

/** Started as the host starts the real Engine: script, --app-data-dir, PORT and friends. */
function startEngine(dataDir: string, extraEnv: Record<string, string> = {}) {
  return startProcess(script, ["--app-data-dir", dataDir], {
    PORT: "0",
    NORB_PLATFORM_URL: "",
    GEMINI_EXPLICIT_CACHE: "1",
    PLAYWRIGHT_BROWSERS_PATH: path.join(dataDir, "ms-playwright"),
    SIM_PACE_MS: "0",
    SIM_SCENARIO: "quick",
    ...extraEnv,
  });
}

describe("engine process", () => {
  it("keeps projects and messages across a restart", async () => {
    const dataDir = tempDir("persist");
    const first = await startEngine(dataDir);
    const created = await request(first.url, "POST", "/api/projects", {
      name: "Keep",
      path: "/work",
    });
    const id: string = created.body.id;
    const { win } = await openProject(first.url, id);
    win.send("user_message", { project_id: id, content: "remember me", message_id: "m-1" });
    await win.next("agent_done");
    await win.close();
    expect(await first.stop()).toBe(0);

    const second = await startEngine(dataDir);
    try {
      expect((await request(second.url, "GET", "/api/projects")).body).toEqual([created.body]);
      const { win: again, state } = await openProject(second.url, id);
      const messages = state.data.messages as { id: string; content: string }[];
      expect(messages.map((m) => m.content)).toEqual([
        "remember me",
        JSON.stringify([{ type: "text", content: "Got it: remember me" }]),
      ]);
      await again.close();
    } finally {
      await second.stop();
    }
    expect(second.output()).not.toContain("failed");
  });

  it("keeps an unreadable store file aside instead of overwriting it", async () => {
    const dataDir = tempDir("corrupt");
    fs.mkdirSync(path.join(dataDir, "store"), { recursive: true });
    fs.writeFileSync(path.join(dataDir, "store", "projects.json"), "{ not json");
    const running = await startEngine(dataDir);
    try {
      expect((await request(running.url, "GET", "/api/projects")).body).toEqual([]);
      const kept = fs.readdirSync(path.join(dataDir, "store")).filter((f) => f.includes("corrupt"));
      expect(kept).toHaveLength(1);
      expect(fs.readFileSync(path.join(dataDir, "store", kept[0]!), "utf8")).toBe("{ not json");
    } finally {
      await running.stop();
    }
  });

  it("reports a taken port and exits with an error", async () => {
    const dataDir = tempDir("busy");
    const first = await startEngine(dataDir);
    try {
      const port = new URL(first.url).port;
      await expect(startEngine(tempDir("busy2"), { PORT: port })).rejects.toThrow(
        /exited with 1[\s\S]*port in use/,
      );
    } finally {
      await first.stop();
    }
  });
});
