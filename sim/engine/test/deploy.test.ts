import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { Window } from "../../test-support";
import { createProject, openProject, startTestEngine, useScenario } from "./helpers";

type TestEngine = Awaited<ReturnType<typeof startTestEngine>>;

let engine: TestEngine;
let windows: Window[] = [];

beforeEach(async () => {
  engine = await startTestEngine();
  windows = [];
});

afterEach(async () => {
  await Promise.all(windows.map((w) => w.close()));
  await engine.close();
});

async function play(steps: object[]) {
  const project = await createProject(engine.url);
  const opened = await openProject(engine.url, project.id);
  windows.push(opened.win);
  await useScenario(engine.url, { name: "steps", steps });
  opened.win.send("user_message", { project_id: project.id, content: "go", message_id: "m-1" });
  return { project, win: opened.win };
}

describe("deployments", () => {
  it("plays a deployment and keeps the live address for later snapshots", async () => {
    const { project, win } = await play([
      { do: "deploy_started", name: "shop" },
      { do: "deploy_progress", name: "shop", phase: "building", message: "Building" },
      { do: "deploy_log", name: "shop", line: ["one", "two"] },
      { do: "deploy_done", name: "shop", url: "https://shop.norb.app" },
    ]);
    expect((await win.next("deploy_started")).data).toEqual({ name: "shop" });
    expect((await win.next("deploy_progress")).data).toMatchObject({ phase: "building" });
    await win.next("deploy_done");
    expect(win.messages.filter((m) => m.type === "deploy_log").map((m) => m.data)).toEqual([
      { name: "shop", line: "one" },
      { name: "shop", line: "two" },
    ]);
    expect((await win.next("deploy_done")).data).toEqual({
      name: "shop",
      url: "https://shop.norb.app",
    });
    const again = await openProject(engine.url, project.id);
    windows.push(again.win);
    expect((again.state.data as { last_deploy: unknown }).last_deploy).toMatchObject({
      name: "shop",
      url: "https://shop.norb.app",
    });
  });

  it("deploy_fix starts a turn about the failure; a fix for another project is refused", async () => {
    const project = await createProject(engine.url);
    const { win } = await openProject(engine.url, project.id);
    windows.push(win);
    win.send("deploy_fix", {
      project_id: "other",
      deploy_id: "dpl_1",
      name: "shop",
    });
    expect((await win.next("error")).data).toMatchObject({
      message: expect.stringMatching(/other/),
    });
    win.send("deploy_fix", {
      project_id: project.id,
      deploy_id: "dpl_1",
      name: "shop",
      status: "failed",
      error_message: "npm ERR! missing script: build",
    });
    await win.next("agent_done");
    const words = win.messages.filter((m) => m.type === "token").map((m) => m.data?.text);
    expect(words.join("")).toContain("npm ERR! missing script: build");
  });
});

describe("file reads", () => {
  it("answers from the files the agents wrote, and never outside the project", async () => {
    const { win } = await play([
      { do: "tool", agent: "dev", tool: "create_file", file_path: "src/app.ts", content: "a\nb\n" },
      { do: "tool", agent: "dev", tool: "edit_file", file_path: "src/app.ts", old: "b", new: "c" },
      { do: "dev_summary", files: [{ path: "src/app.ts", added: 2, removed: 0, status: "added" }] },
    ]);
    expect((await win.next("dev_summary")).data).toEqual({
      files: [{ path: "src/app.ts", added: 2, removed: 0, status: "added" }],
    });
    const cases = [
      { path: "src/app.ts", found: true, content: "a\nc\n" },
      { path: "src\\app.ts", found: true, content: "a\nc\n" },
      { path: "missing.ts", found: false, content: "" },
      { path: "../../projects.json", found: false, content: "" },
      { path: "/etc/passwd", found: false, content: "" },
    ];
    for (const { path, found, content } of cases) {
      win.send("dev_file_read_request", { path });
      expect((await win.next("dev_file_read_result", (m) => m.data?.path === path)).data).toEqual({
        path,
        found,
        content,
        is_binary: false,
        truncated: false,
      });
    }
  });
});
