import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { eventually, refused, request, Window } from "../../test-support";
import { createProject, openProject, startTestEngine } from "./helpers";

let engine: Awaited<ReturnType<typeof startTestEngine>>;
beforeAll(async () => {
  engine = await startTestEngine();
});
afterAll(async () => {
  await engine.close();
});

describe("an unreachable Engine", () => {
  it("refuses connections for the time asked, drops open windows, then serves again", async () => {
    const project = await createProject(engine.url);
    const { win } = await openProject(engine.url, project.id);
    const closed = new Promise<void>((resolve) => win.onClose(resolve));

    const res = await request(engine.url, "POST", "/__sim/unreachable", { ms: 800 });
    expect(res.status).toBe(200);
    await closed;
    expect(await refused(engine.url)).toBe(true);
    await expect(Window.open(engine.url)).rejects.toMatchObject({ code: "ECONNREFUSED" });

    await eventually(async () => ((await refused(engine.url)) ? undefined : true), 5000);
    const again = await openProject(engine.url, project.id);
    expect(again.state.data.project).toMatchObject({ id: project.id });
    await again.win.close();
  });

  it.each([0, -5, 1.5, "600", 600_001])("refuses a time of %j", async (ms) => {
    const res = await request(engine.url, "POST", "/__sim/unreachable", { ms });
    expect(res.status).toBe(400);
    expect(await refused(engine.url)).toBe(false);
  });
});
