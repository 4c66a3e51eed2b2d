import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { eventually, refused, request } from "../../test-support";
import { signIn, startTestPlatform } from "./helpers";

let platform: Awaited<ReturnType<typeof startTestPlatform>>;
beforeAll(async () => {
  platform = await startTestPlatform();
});
afterAll(async () => {
  await platform.close();
});

describe("an unreachable platform", () => {
  it("refuses connections for the time asked, ends open streams, then serves again", async () => {
    const tokens = await signIn(platform.url);
    const stream = await fetch(`${platform.url}/support/stream?token=${tokens.access_token}`);
    expect(stream.status).toBe(200);
    const reader = stream.body!.getReader();

    const res = await request(platform.url, "POST", "/__sim/unreachable", { ms: 800 });
    expect(res.status).toBe(200);
    // The open stream ends (or breaks) instead of hanging.
    await expect(
      (async () => {
        for (;;) if ((await reader.read()).done) return "ended";
      })().catch(() => "broken"),
    ).resolves.toMatch(/ended|broken/);
    expect(await refused(platform.url)).toBe(true);

    await eventually(async () => ((await refused(platform.url)) ? undefined : true), 5000);
    const me = await request(platform.url, "GET", "/auth/me", undefined, {
      Authorization: `Bearer ${tokens.access_token}`,
    });
    expect(me.status).toBe(200);
  });

  it("refuses a time that is not a whole number of milliseconds in range", async () => {
    for (const ms of [0, 2.5, "9", 600_001]) {
      const res = await request(platform.url, "POST", "/__sim/unreachable", { ms });
      expect(res.status).toBe(400);
    }
    expect(await refused(platform.url)).toBe(false);
  });
});
