import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { request } from "../../test-support";
import { signIn, startTestPlatform } from "../../platform/test/helpers";
import { createProject, openProject, startTestEngine } from "./helpers";

let platform: Awaited<ReturnType<typeof startTestPlatform>>;
let engine: Awaited<ReturnType<typeof startTestEngine>>;

beforeAll(async () => {
  platform = await startTestPlatform();
  engine = await startTestEngine({ platformUrl: platform.url, defaultScenario: "quick" });
});
afterAll(async () => {
  await engine.close();
  await platform.close();
});

describe("acting for the signed-in account", () => {
  it.each([
    ["a valid token", "valid", "agent_start"],
    ["an expired token", "expired", "agent_stopped"],
    ["a token the platform never issued", "unknown", "agent_stopped"],
  ])("with %s (%s) the Engine answers %s", async (_label, kind, first) => {
    let token = "nat_unknown";
    if (kind !== "unknown") {
      token = (await signIn(platform.url)).access_token;
      if (kind === "expired")
        await request(platform.url, "POST", "/__sim/expire", { tokens: "access" });
    }
    const project = await createProject(engine.url, `P-${kind}`);
    const { win } = await openProject(engine.url, project.id, token);
    win.send("user_message", { project_id: project.id, content: "hi", message_id: `m-${kind}` });
    const reply = await win.next(first);
    if (first === "agent_stopped") {
      expect(reply.data.error).toBe(
        "Your sign-in has expired. Sign in again to talk to the agent.",
      );
      const state = await request(engine.url, "GET", `/api/projects/${project.id}/state`);
      expect(state.body.message_count).toBe(0);
    } else {
      await win.next("agent_done");
    }
    await win.close();
  });
});
