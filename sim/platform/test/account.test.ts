import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { request } from "../../test-support";
import { bearer, PASSWORD, signIn, startTestPlatform, type Tokens } from "./helpers";

type TestPlatform = Awaited<ReturnType<typeof startTestPlatform>>;
let platform: TestPlatform;
let me: Tokens;

beforeEach(async () => {
  platform = await startTestPlatform();
  me = await signIn(platform.url);
});
afterEach(async () => {
  await platform.close();
});

const api = (method: string, path: string, body?: unknown) =>
  request(platform.url, method, path, body, bearer(me.access_token));

const user = async () => (await api("GET", "/auth/me")).body.user;

describe("account", () => {
  it("needs a signed-in user everywhere", async () => {
    for (const path of [
      "/account/usage",
      "/account/capture-consent",
      "/support/chats",
      "/auth/sessions",
    ]) {
      const res = await request(platform.url, "GET", path);
      expect(res.status, path).toBe(401);
      expect(res.body.detail).toBe("Not signed in");
    }
  });

  it("updates the profile and checks usernames", async () => {
    const res = await api("PUT", "/account/profile", { full_name: "Dana D.", norb_calling: "D" });
    expect(res.body.user).toMatchObject({
      full_name: "Dana D.",
      norb_calling: "D",
      username: "demo",
    });
    expect(await user()).toMatchObject({ full_name: "Dana D." });

    const checks = await Promise.all(
      ["secure", "SECURE", "demo", "free.name_1", "bad-name"].map(
        async (n) =>
          (await api("GET", `/account/username-available/${encodeURIComponent(n)}`)).body.available,
      ),
    );
    expect(checks).toEqual([false, false, true, true, false]);

    expect((await api("PUT", "/account/profile", { username: "secure" })).status).toBe(409);
    expect((await api("PUT", "/account/profile", { username: "has space" })).status).toBe(400);
    expect((await api("PUT", "/account/profile", { email: "x@y" })).status).toBe(400);
    expect((await api("PUT", "/account/profile", { username: "dana.d" })).body.user.username).toBe(
      "dana.d",
    );
  });

  it.each([
    [
      "PUT",
      "/account/email",
      { email: "new@x.test", password: "wrong" },
      403,
      "Incorrect password",
    ],
    ["PUT", "/account/email", { email: "no-at-sign", password: PASSWORD }, 400, "valid email"],
    [
      "PUT",
      "/account/email",
      { email: "mfa@norb.test", password: PASSWORD },
      409,
      "already in use",
    ],
    [
      "PUT",
      "/account/password",
      { current_password: "wrong", new_password: "abcdef" },
      403,
      "incorrect",
    ],
    [
      "PUT",
      "/account/password",
      { current_password: PASSWORD, new_password: "abc" },
      400,
      "at least 6",
    ],
    ["DELETE", "/account/account", { password: "wrong" }, 403, "Incorrect password"],
  ])("%s %s %j is refused with %i", async (method, path, body, status, text) => {
    const res = await api(method, path, body);
    expect(res.status).toBe(status);
    expect(res.body.detail).toContain(text);
    expect((await user()).email).toBe("demo@norb.test");
  });

  it("changes e-mail and password, then deletes the account", async () => {
    await api("PUT", "/account/email", { email: "dana@x.test", password: PASSWORD });
    expect((await user()).email).toBe("dana@x.test");
    await api("PUT", "/account/password", { current_password: PASSWORD, new_password: "n3w-pass" });
    expect((await api("DELETE", "/account/account", { password: PASSWORD })).status).toBe(403);
    expect((await api("DELETE", "/account/account", { password: "n3w-pass" })).status).toBe(200);
    expect((await api("GET", "/auth/me")).status).toBe(401);
  });

  it("stores an avatar behind a relative address and removes it", async () => {
    const png = Buffer.from("89504e470d0a1a0a0000000d4948445200000001", "hex");
    const up = await api("PUT", "/account/avatar", {
      image_base64: `data:image/png;base64,${png.toString("base64")}`,
      content_type: "image/png",
    });
    const url: string = up.body.user.avatar_url;
    expect(url).toMatch(/^\/avatars\//);
    const img = await fetch(`${platform.url}${url}`);
    expect(img.headers.get("content-type")).toBe("image/png");
    expect(Buffer.from(await img.arrayBuffer())).toEqual(png);

    const big = Buffer.alloc(1024 * 1024 + 1).toString("base64");
    const tooBig = await api("PUT", "/account/avatar", {
      image_base64: `data:image/png;base64,${big}`,
      content_type: "image/png",
    });
    expect(tooBig.status).toBe(413);
    expect(tooBig.body.detail).toBe("Image must be 1 MB or smaller.");
    const svg = await api("PUT", "/account/avatar", {
      image_base64: "data:image/svg+xml;base64,AA==",
      content_type: "image/svg+xml",
    });
    expect(svg.status).toBe(400);

    expect((await api("DELETE", "/account/avatar")).body.user.avatar_url).toBeNull();
    expect((await fetch(`${platform.url}${url}`)).status).toBe(404);
  });

  it("changes one capture-consent switch at a time", async () => {
    expect((await api("GET", "/account/capture-consent")).body).toEqual({
      capture_consent: false,
      retain_after_deletion: false,
    });
    const on = await api("PUT", "/account/capture-consent", { capture_consent: true });
    expect(on.body).toEqual({ capture_consent: true, retain_after_deletion: false });
    for (const bad of [
      {},
      { capture_consent: "yes" },
      { capture_consent: true, retain_after_deletion: true },
    ]) {
      expect((await api("PUT", "/account/capture-consent", bad)).status).toBe(400);
    }
  });

  it("lists usage events newest first", async () => {
    const usage = await api("GET", "/account/usage");
    const times = usage.body.events.map((e: { occurred_at: string }) => e.occurred_at);
    expect(times.length).toBeGreaterThan(0);
    expect([...times].sort().reverse()).toEqual(times);
    expect(usage.body.events[0]).toEqual(
      expect.objectContaining({
        agent: expect.any(String),
        model: expect.any(String),
        input_tokens: expect.any(Number),
      }),
    );
  });
});
