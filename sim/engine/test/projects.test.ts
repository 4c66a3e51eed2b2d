import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { request } from "../../test-support";
import { createProject, openProject, startTestEngine, useScenario } from "./helpers";

type TestEngine = Awaited<ReturnType<typeof startTestEngine>>;
let engine: TestEngine;

beforeEach(async () => {
  engine = await startTestEngine();
});
afterEach(async () => {
  await engine.close();
});

const api = (method: string, path: string, body?: unknown) =>
  request(engine.url, method, path, body);

describe("projects API", () => {
  it("creates, lists newest first, reads and edits projects", async () => {
    const a = await createProject(engine.url, "Alpha");
    const created = await api("POST", "/api/projects", {
      name: "  Beta ",
      description: "second",
      path: "/home/me/projects/",
    });
    expect(created.status).toBe(201);
    expect(created.body).toMatchObject({
      name: "Beta",
      path: "/home/me/projects/Beta",
      icon: null,
    });
    expect(a.path).toBe("C:\\Projects\\Alpha");

    const list = await api("GET", "/api/projects");
    expect(list.body.map((p: { name: string }) => p.name)).toEqual(["Beta", "Alpha"]);
    expect((await api("GET", `/api/projects/${a.id}`)).body).toEqual(a);

    const edited = await api("PATCH", `/api/projects/${a.id}`, {
      icon: "PaintBucket",
      description: "",
    });
    expect(edited.body).toEqual({ ...a, icon: "PaintBucket", description: "" });
    const reset = await api("PATCH", `/api/projects/${a.id}`, { icon: null });
    expect(reset.body.icon).toBeNull();
  });

  it.each([
    ["POST", "/api/projects", { description: "x", path: "C:\\P" }, 400, 'Field "name" is required'],
    ["POST", "/api/projects", { name: "x".repeat(29), path: "C:\\P" }, 400, "at most 28"],
    ["POST", "/api/projects", { name: "..\\evil", path: "C:\\P" }, 400, "slashes"],
    ["POST", "/api/projects", { name: "bell\u0007", path: "C:\\P" }, 400, "control characters"],
    ["POST", "/api/projects", { name: "ok", path: 7 }, 400, 'Field "path" must be a string'],
    ["POST", "/api/projects", { name: "Alpha", path: "c:\\projects\\" }, 409, "already exists"],
    ["PATCH", "/api/projects/ID", { icon: "<script>" }, 400, "icon name"],
    ["PATCH", "/api/projects/ID", { path: "/elsewhere" }, 400, "cannot be changed"],
    ["PATCH", "/api/projects/ID", {}, 400, "Nothing to update"],
    ["GET", "/api/projects/nope", undefined, 404, "Project not found"],
    ["DELETE", "/api/projects/ID", undefined, 405, "not allowed"],
  ])("%s %s %j answers %i with a clear detail", async (method, path, body, status, text) => {
    const a = await createProject(engine.url, "Alpha");
    const before = await api("GET", "/api/projects");
    const res = await api(method, path.replace("ID", a.id), body);
    expect(res.status).toBe(status);
    expect(res.body.detail).toContain(text);
    expect((await api("GET", "/api/projects")).body).toEqual(before.body);
  });

  it("refuses a body that is not JSON", async () => {
    const res = await fetch(`${engine.url}/api/projects`, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: "{name:",
    });
    expect(res.status).toBe(400);
    expect(await res.json()).toEqual({ detail: "Request body is not valid JSON" });
  });

  it("resolves deployments to projects by name or client reference", async () => {
    const a = await createProject(engine.url, "Shop");
    const b = await createProject(engine.url, "Blog");
    const byName = await api("GET", "/api/projects/resolve-deploy?name=shop");
    expect(byName.body).toEqual({ matches: [{ id: a.id, name: "Shop", path: a.path }] });
    const byRef = await api("GET", `/api/projects/resolve-deploy?name=other&client_ref=${b.id}`);
    expect(byRef.body.matches.map((m: { id: string }) => m.id)).toEqual([b.id]);
  });

  it("reports usage and runtime per agent after turns", async () => {
    const a = await createProject(engine.url);
    await useScenario(engine.url, "gate");
    const { win } = await openProject(engine.url, a.id);
    win.send("user_message", { project_id: a.id, content: "go", message_id: "m-1" });
    const gate = await win.next("request_gate");
    win.send("request_response", { request_id: gate.data.request_id, accepted: true });
    await win.next("agent_done", (m) => m.agent === "dev");
    await win.close();

    const usage = await api("GET", `/api/projects/${a.id}/usage`);
    expect(usage.body.calls).toBe(2);
    expect(usage.body.by_agent.map((u: { agent: string }) => u.agent).sort()).toEqual([
      "dev",
      "main",
    ]);
    const runtime = await api("GET", `/api/projects/${a.id}/runtime`);
    expect(runtime.body.by_agent).toHaveLength(2);
    const state = await api("GET", `/api/projects/${a.id}/state`);
    expect(state.body).toMatchObject({ message_count: 2, agents_busy: false });
  });
});

describe("project deletion", () => {
  it("asks for the name, then a final confirmation", async () => {
    const a = await createProject(engine.url, "Alpha");
    const wrong = await api("POST", `/api/projects/${a.id}/delete/confirm`, {
      confirmation_text: "Beta",
    });
    expect(wrong.status).toBe(400);
    const early = await api("POST", `/api/projects/${a.id}/delete/final-confirm`);
    expect(early.status).toBe(409);

    const confirm = await api("POST", `/api/projects/${a.id}/delete/confirm`, {
      confirmation_text: " alpha ",
    });
    expect(confirm.body).toEqual({ deleted: false, step: "final_confirm" });
    expect((await api("POST", `/api/projects/${a.id}/delete/final-confirm`)).body).toEqual({
      deleted: true,
    });
    expect((await api("GET", "/api/projects")).body).toEqual([]);
  });

  it("control switches: deletion at once, and a project marked developed", async () => {
    const a = await createProject(engine.url, "Alpha");
    const b = await createProject(engine.url, "Beta");
    await api("POST", "/__sim/delete-at-once", { enabled: true });
    await api("POST", `/__sim/projects/${b.id}/developed`, { developed: true });
    const atOnce = await api("POST", `/api/projects/${a.id}/delete/confirm`, {
      confirmation_text: "Alpha",
    });
    expect(atOnce.body).toEqual({ deleted: true });
    const coded = await api("POST", `/api/projects/${b.id}/delete/confirm`, {
      confirmation_text: "Beta",
    });
    expect(coded.body).toMatchObject({ deleted: false, step: "verify_code" });
    expect((await api("GET", "/api/projects")).body.map((p: { name: string }) => p.name)).toEqual([
      "Beta",
    ]);

    await api("POST", "/__sim/reset", {});
    await api("POST", `/__sim/projects/${b.id}/developed`, { developed: false });
    const again = await api("POST", `/api/projects/${b.id}/delete/confirm`, {
      confirmation_text: "Beta",
    });
    expect(again.body).toEqual({ deleted: false, step: "final_confirm" });
    expect((await api("POST", "/__sim/projects/nope/developed", {})).status).toBe(400);
  });

  it("asks for an e-mailed code once the project has been developed", async () => {
    const a = await createProject(engine.url, "Alpha");
    await useScenario(engine.url, "gate");
    const { win } = await openProject(engine.url, a.id);
    win.send("user_message", { project_id: a.id, content: "go", message_id: "m-1" });
    const gate = await win.next("request_gate");
    win.send("request_response", { request_id: gate.data.request_id, accepted: true });
    await win.next("agent_done", (m) => m.agent === "dev");

    const confirm = await api("POST", `/api/projects/${a.id}/delete/confirm`, {
      confirmation_text: "Alpha",
    });
    expect(confirm.body).toMatchObject({ deleted: false, step: "verify_code" });
    expect(typeof confirm.body.masked_email).toBe("string");
    expect((await api("POST", `/api/projects/${a.id}/delete/final-confirm`)).status).toBe(409);

    const codes = await api("GET", "/__sim/delete-codes");
    const code: string = codes.body.codes[a.id];
    expect(code).toMatch(/^\d{4}$/);
    const bad = code === "0000" ? "1111" : "0000";
    expect(
      (await api("POST", `/api/projects/${a.id}/delete/verify-code`, { code: bad })).body,
    ).toEqual({ valid: false });
    await api("POST", `/api/projects/${a.id}/delete/resend-code`);
    const fresh: string = (await api("GET", "/__sim/delete-codes")).body.codes[a.id];
    expect(
      (await api("POST", `/api/projects/${a.id}/delete/verify-code`, { code: fresh })).body,
    ).toEqual({ valid: true });
    expect((await api("GET", "/api/projects")).body).toEqual([]);

    // The window that had the project open is told nothing more about it.
    win.send("rewind_timeline_request");
    await win.next("error", (m) => String(m.data.message).includes("No project"));
    await win.close();
  });
});
