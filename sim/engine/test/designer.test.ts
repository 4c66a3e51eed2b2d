import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { request } from "../../test-support";
import { insideWorkspace } from "../src/designer/workspace";
import { createProject, openProject, startTestEngine } from "./helpers";

type TestEngine = Awaited<ReturnType<typeof startTestEngine>>;
let engine: TestEngine;

beforeEach(async () => {
  engine = await startTestEngine();
});
afterEach(async () => {
  await engine.close();
});

async function designerTurn(projectId: string, text = "A habit tracker") {
  const { win } = await openProject(engine.url, projectId);
  win.send("designer_message", { text, message_id: "m-1", tags: [{ name: "hero" }] });
  await win.next("agent_done", (m) => m.agent === "designer");
  return win;
}

describe("designer", () => {
  it("writes the wireframe then the mock, edits it at an anchor, and keeps its own chat", async () => {
    const project = await createProject(engine.url);
    const win = await designerTurn(project.id);
    const written = win.messages
      .filter((m) => m.type === "design_file_written")
      .map((m) => m.data?.file);
    expect(written).toEqual(["wireframe.html", "home-mock.html", "home-mock.html"]);
    const anchored = win.messages.find(
      (m) => m.type === "tool_call_content_delta" && m.data?.started === true && m.data?.anchor,
    );
    expect(typeof anchored?.data?.anchor_line).toBe("string");

    const files = await request(engine.url, "GET", `/api/projects/${project.id}/design-files`);
    expect(files.body.files.map((f: { name: string }) => f.name)).toEqual([
      "wireframe.html",
      "home-mock.html",
    ]);
    expect(files.body.latest).toBe("home-mock.html");
    const mock = await fetch(
      `${engine.url}/api/projects/${project.id}/design-preview?file=home-mock.html&t=1`,
    );
    const html = await mock.text();
    expect(html).toContain("Welcome back");
    expect(html).toContain("norb-bridge-ready");
    expect(mock.headers.get("content-security-policy")).toContain("sandbox allow-scripts");

    // The main chat holds nothing of it; the designer chat holds both sides.
    const { state } = await openProject(engine.url, project.id);
    expect(state.data?.messages).toEqual([]);
    const designer = state.data?.designer_messages as { role: string }[];
    expect(designer.map((m) => m.role)).toEqual(["user", "assistant"]);
    win.send("load_more_designer_messages", { before_id: "m-1" });
    expect((await win.next("more_designer_messages")).data).toEqual({
      messages: [],
      has_more: false,
    });
  });

  it("takes a message back on a designer cancel, leaving the main chat alone", async () => {
    const project = await createProject(engine.url);
    await request(engine.url, "POST", "/__sim/pace", { ms: 20 });
    const { win } = await openProject(engine.url, project.id);
    win.send("designer_message", { text: "Try again", message_id: "m-9" });
    await win.next("agent_start", (m) => m.agent === "designer");
    win.send("cancel", { agent: "designer", delete_message_id: "m-9" });
    await win.next("agent_done", (m) => m.agent === "designer");
    const { state } = await openProject(engine.url, project.id);
    expect(state.data?.designer_messages).toEqual([]);
  });

  it("confines the file tree and bodies to the project folder", async () => {
    const project = await createProject(engine.url);
    await designerTurn(project.id);
    const base = `/api/projects/${project.id}`;
    const root = await request(engine.url, "GET", `${base}/file-tree?dir=`);
    expect(root.body.entries).toContainEqual({ name: "design", kind: "dir" });
    const body = await request(engine.url, "GET", `${base}/file-body?path=design%2Fwireframe.html`);
    expect(body.body).toMatchObject({ kind: "text", truncated: false });
    for (const bad of ["..%2Fdesigner.json", "%2Fetc%2Fpasswd", "design%2F..%2F..%2Fstate.json"]) {
      expect((await request(engine.url, "GET", `${base}/file-body?path=${bad}`)).status).toBe(400);
    }
    expect((await request(engine.url, "GET", `${base}/file-tree?dir=..`)).status).toBe(400);
  });

  it.each([
    ["design/a.html", true],
    ["./design", true],
    ["", true],
    ["../x", false],
    ["a/../../x", false],
    ["/etc", false],
    ["C:\\Windows", false],
    ["a\u0000b", false],
  ])("inside the project folder: %j -> %s", (rel, ok) => {
    expect(insideWorkspace("/srv/p", rel) !== null).toBe(ok);
  });

  it("cancels a background command with cancel_command", async () => {
    const project = await createProject(engine.url);
    const win = await designerTurn(project.id);
    const started = win.messages.find(
      (m) =>
        m.type === "tool_call_result" &&
        (m.data?.tool_meta as { backgrounded?: boolean } | undefined)?.backgrounded,
    );
    win.send("cancel_command", { call_id: started?.data?.call_id });
    const ended = await win.next("command_background_ended");
    expect(ended.data).toMatchObject({ call_id: started?.data?.call_id, killed: true });
  });
});
