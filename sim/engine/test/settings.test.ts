import fs from "node:fs";
import path from "node:path";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { request } from "../../test-support";
import { createProject, openProject, startTestEngine, useScenario } from "./helpers";

type TestEngine = Awaited<ReturnType<typeof startTestEngine>>;
let engine: TestEngine;
let logLines: string[];

const SECRET = "sk_live_secret_4f1c9a";
const KEY = "sk-ant-api-key-77d0be";

beforeEach(async () => {
  logLines = [];
  engine = await startTestEngine({ log: (line) => logLines.push(line) });
});
afterEach(async () => {
  await engine.close();
});

function filesUnder(dir: string): string[] {
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
    const full = path.join(dir, e.name);
    return e.isDirectory() ? filesUnder(full) : [full];
  });
}

const write = (set: string, entries: object[], remove?: string[]) => ({
  name: `write-${set}`,
  steps: [
    { do: "agent_start", agent: "dev" },
    { do: "settings_write", set, entries, ...(remove ? { remove } : {}) },
    { do: "agent_done", agent: "dev" },
  ],
});

describe("config and secrets", () => {
  it("sends an agent's write as writing, an update with its diff and message, then stores the values", async () => {
    const project = await createProject(engine.url);
    const { win } = await openProject(engine.url, project.id);
    await useScenario(
      engine.url,
      write("config", [
        { key: "accent", label: "Accent", type: "color", value: "#112233" },
        { key: "beta", label: "Beta", type: "toggle" },
      ]),
    );
    win.send("user_message", {
      project_id: project.id,
      content: "set up config",
      message_id: "m-1",
    });
    await win.next("agent_done");
    await useScenario(
      engine.url,
      write(
        "config",
        [
          { key: "accent", label: "Accent", type: "color", value: "#445566" },
          { key: "limit", label: "Limit", type: "number", value: 3 },
        ],
        ["beta"],
      ),
    );
    win.clear();
    win.send("user_message", { project_id: project.id, content: "change it", message_id: "m-2" });
    await win.next("agent_done");

    expect(win.types().filter((t) => t.startsWith("config_"))).toEqual([
      "config_writing",
      "config_updated",
      "config_writing",
    ]);
    const updated = (await win.next("config_updated")).data as Record<string, any>;
    expect(updated.diff).toEqual({
      adds: [
        { op: "add", key: "limit", label: "Limit", type: "number", old_value: null, new_value: 3 },
      ],
      changes: [
        {
          op: "change",
          key: "accent",
          label: "Accent",
          type: "color",
          old_value: "#112233",
          new_value: "#445566",
        },
      ],
      removes: [
        {
          op: "remove",
          key: "beta",
          label: "Beta",
          type: "toggle",
          old_value: false,
          new_value: null,
        },
      ],
    });
    expect(updated.values).toEqual({ accent: "#445566", limit: 3 });
    const state = await request(engine.url, "GET", `/api/projects/${project.id}/state`);
    expect(state.body.message_count).toBeGreaterThanOrEqual(2);
    const { win: later } = await openProject(engine.url, project.id);
    const snapshot = (await later.next("project_state")).data as { messages: { id: string }[] };
    expect(snapshot.messages.some((m) => m.id === updated.new_message_id)).toBe(true);
    await win.close();
    await later.close();
  });

  it("stores a typed value only when it fits its entry", async () => {
    const project = await createProject(engine.url);
    const { win } = await openProject(engine.url, project.id);
    await useScenario(
      engine.url,
      write("secrets", [
        { key: "STRIPE", label: "Stripe key", type: "text", secret: true },
        {
          key: "DB",
          label: "Database",
          type: "text",
          secret: true,
          provisioned: true,
          value: "pg://x",
        },
        { key: "PLAN", label: "Plan", type: "dropdown", options: ["free", "pro"] },
      ]),
    );
    win.send("user_message", { project_id: project.id, content: "add secrets", message_id: "m-1" });
    const updated = (await win.next("secrets_updated")).data as Record<string, any>;
    expect(updated.diff.adds.map((i: any) => [i.key, i.new_value, i.has_value, i.secret])).toEqual([
      ["STRIPE", null, false, true],
      ["DB", null, true, true],
      ["PLAN", "free", true, false],
    ]);
    await win.next("agent_done");

    const put = (key: string, value: unknown) =>
      request(engine.url, "PUT", `/api/projects/${project.id}/secrets/${key}`, { value });
    const cases: [string, unknown, number][] = [
      ["STRIPE", SECRET, 200],
      ["PLAN", "pro", 200],
      ["PLAN", "gold", 400],
      ["DB", "pg://y", 409],
      ["NOPE", "x", 404],
    ];
    for (const [key, value, status] of cases)
      expect([key, (await put(key, value)).status]).toEqual([key, status]);
    const got = await request(engine.url, "GET", `/api/projects/${project.id}/secrets`);
    expect(got.body.values).toEqual({ STRIPE: SECRET, DB: "pg://x", PLAN: "pro" });
    const file = filesUnder(engine.dataDir).find((f) => f.endsWith("secrets.json"))!;
    expect(fs.statSync(file).mode & 0o777).toBe(0o600);
    expect(logLines.join("\n")).not.toContain(SECRET);
    await win.close();
  });
});

describe("model keys and mode", () => {
  it("saves, checks and removes keys by the stand-in's rule, keeping no key anywhere", async () => {
    const status = () => request(engine.url, "GET", "/api/byok");
    expect((await status()).body.providers.map((p: any) => [p.provider, p.set])).toEqual([
      ["anthropic", false],
      ["google", false],
      ["openai", false],
    ]);
    const saved = await request(engine.url, "PUT", "/api/byok/anthropic", { key: ` ${KEY} ` });
    expect(saved.body.providers[0]).toMatchObject({ set: true, masked: "sk-an…d0be" });
    expect((await request(engine.url, "POST", "/api/byok/anthropic/test")).body).toEqual({
      ok: true,
    });

    const refused = await request(engine.url, "PUT", "/api/byok/openai", {
      key: "sk-invalid-123456",
    });
    expect([refused.status, refused.body.detail]).toEqual([400, "OpenAI did not accept that key."]);
    await request(engine.url, "PUT", "/api/byok/openai", { key: "sk-revoked-123456" });
    expect((await request(engine.url, "POST", "/api/byok/openai/test")).body).toEqual({
      ok: false,
      error: "OpenAI says this key has been revoked.",
    });

    const noPrivateKey = await request(engine.url, "PUT", "/api/byok/google/vertex", {
      file: { project_id: "acme", client_email: "bot@acme.iam" },
      location: "global",
    });
    expect(noPrivateKey.status).toBe(400);
    const vertex = await request(engine.url, "PUT", "/api/byok/google/vertex", {
      file: { project_id: "acme", client_email: "bot@acme.iam", private_key: "PRIVATE-KEY-BODY" },
      location: "us-central1",
    });
    expect(vertex.body.providers[1]).toMatchObject({
      set: true,
      kind: "vertex",
      vertex: { project_id: "acme", location: "us-central1", client_email: "bot@acme.iam" },
    });
    expect(vertex.body.fully_covered).toBe(true);

    const removed = await request(engine.url, "DELETE", "/api/byok/anthropic");
    expect(removed.body.providers[0]).toEqual({
      provider: "anthropic",
      label: "Anthropic",
      set: false,
    });
    expect((await request(engine.url, "POST", "/api/byok/anthropic/test")).status).toBe(409);
    expect((await request(engine.url, "PUT", "/api/byok/mistral", { key: KEY })).status).toBe(404);

    const stored = filesUnder(engine.dataDir)
      .map((f) => fs.readFileSync(f, "utf8"))
      .join("\n");
    for (const secret of [KEY, "sk-revoked-123456", "PRIVATE-KEY-BODY"]) {
      expect(stored).not.toContain(secret);
      expect(logLines.join("\n")).not.toContain(secret);
    }
  });

  it("keeps the model mode and refuses one it does not offer", async () => {
    const first = await request(engine.url, "GET", "/api/agent-config");
    expect(first.body).toMatchObject({ mode: "standard", norbpedia_enabled: true });
    expect(first.body.modes.map((m: any) => m.key)).toEqual(["standard", "max", "gemini"]);
    const put = await request(engine.url, "PUT", "/api/agent-config", {
      mode: "max",
      norbpedia_enabled: false,
    });
    expect(put.body).toMatchObject({ mode: "max", norbpedia_enabled: false });
    expect(
      (
        await request(engine.url, "PUT", "/api/agent-config", {
          mode: "turbo",
          norbpedia_enabled: true,
        })
      ).status,
    ).toBe(400);
    expect((await request(engine.url, "GET", "/api/agent-config")).body.mode).toBe("max");
  });
});
