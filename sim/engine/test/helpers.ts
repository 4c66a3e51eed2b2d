import { request, tempDir, Window } from "../../test-support";
import { startEngineServer, type EngineServerOptions } from "../src/server";
import type { ProjectRecord } from "../src/types";

export async function startTestEngine(opts: Partial<EngineServerOptions> = {}) {
  const dataDir = opts.dataDir ?? tempDir("engine");
  const server = await startEngineServer({
    port: 0,
    dataDir,
    testControl: true,
    paceMs: 0,
    ...opts,
  });
  return { ...server, dataDir };
}

export async function createProject(url: string, name = "Demo"): Promise<ProjectRecord> {
  const res = await request<ProjectRecord>(url, "POST", "/api/projects", {
    name,
    description: "",
    path: "C:\\Projects",
  });
  if (res.status !== 201) throw new Error(`create failed: ${JSON.stringify(res.body)}`);
  return res.body;
}

/** A window that has signed in and opened the project, its snapshot already received. */
export async function openProject(url: string, projectId: string, token = "token-1") {
  const win = await Window.open(url);
  win.send("auth", { token });
  win.send("project_switch", { project_id: projectId });
  const state = await win.next("project_state");
  return { win, state };
}

export async function useScenario(url: string, scenario: string | object): Promise<void> {
  const body = typeof scenario === "string" ? { name: scenario } : { scenario };
  const res = await request(url, "POST", "/__sim/scenario", body);
  if (res.status !== 200) throw new Error(`scenario refused: ${JSON.stringify(res.body)}`);
}
