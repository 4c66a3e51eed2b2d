import fs from "node:fs";
import path from "node:path";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { safeFileName } from "../src/routes/uploads";
import { createProject, startTestEngine } from "./helpers";

type TestEngine = Awaited<ReturnType<typeof startTestEngine>>;
let engine: TestEngine;

beforeEach(async () => {
  engine = await startTestEngine();
});
afterEach(async () => {
  await engine.close();
});

async function upload(projectId: string, name: string, content: string, type?: string) {
  const form = new FormData();
  form.append("file", new Blob([content], type ? { type } : {}), name);
  const res = await fetch(`${engine.url}/api/projects/${projectId}/upload`, {
    method: "POST",
    body: form,
  });
  return { status: res.status, body: (await res.json()) as Record<string, string> };
}

describe("upload path", () => {
  it("keeps the file inside the project and answers with its record", async () => {
    const project = await createProject(engine.url);
    const res = await upload(project.id, "shot.png", "pixels", "image/png");
    expect(res.status).toBe(200);
    expect(res.body).toMatchObject({ filename: "shot.png", media_type: "image/png" });
    expect(fs.readFileSync(res.body.path ?? "", "utf8")).toBe("pixels");
    expect(res.body.path?.startsWith(path.join(engine.dataDir, "store"))).toBe(true);
  });

  it("serves a stored upload back by its stored name, and nothing outside the project's uploads", async () => {
    const project = await createProject(engine.url);
    const res = await upload(project.id, "shot.png", "pixels", "image/png");
    const stored = path.basename(res.body.path ?? "");
    const uploads = `${engine.url}/api/projects/${project.id}/uploads`;
    const served = await fetch(`${uploads}/${encodeURIComponent(stored)}`);
    expect(served.status).toBe(200);
    expect(served.headers.get("content-type")).toBe("image/png");
    expect(await served.text()).toBe("pixels");
    for (const name of [
      "missing.png",
      encodeURIComponent(`../${stored}`),
      "..%2F..%2Fstate.json",
    ]) {
      expect((await fetch(`${uploads}/${name}`)).status).toBe(404);
    }
  });

  it.each([
    ["..\\..\\evil.txt", "evil.txt"],
    ["../../etc/passwd", "passwd"],
    ["..", "file"],
    ["a\u0000b.txt", "ab.txt"],
  ])("a file named %j is stored as %j inside the project", async (raw, safe) => {
    expect(safeFileName(raw)).toBe(safe);
    const project = await createProject(engine.url);
    const res = await upload(project.id, raw, "x", "text/plain");
    expect(res.body.filename).toBe(safe);
    expect(path.dirname(res.body.path ?? "")).toContain(project.id);
  });

  it.each([
    { name: "an unknown project", project: "nope", field: "file", status: 404 },
    { name: "the wrong form field", project: null, field: "other", status: 400 },
  ])("refuses $name with a detail", async ({ project, field, status }) => {
    const id = project ?? (await createProject(engine.url)).id;
    const form = new FormData();
    form.append(field, new Blob(["x"]), "a.txt");
    const res = await fetch(`${engine.url}/api/projects/${id}/upload`, {
      method: "POST",
      body: form,
    });
    expect(res.status).toBe(status);
    expect(typeof ((await res.json()) as { detail: unknown }).detail).toBe("string");
  });
});
