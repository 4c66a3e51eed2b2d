import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { APP_ORIGIN, request } from "../../test-support";
import { bearer, PASSWORD, signIn, startTestPlatform } from "./helpers";

type TestPlatform = Awaited<ReturnType<typeof startTestPlatform>>;
let platform: TestPlatform;

beforeEach(async () => {
  platform = await startTestPlatform();
});
afterEach(async () => {
  await platform.close();
});

const api = (method: string, path: string, body?: unknown, headers?: Record<string, string>) =>
  request(platform.url, method, path, body, headers);

async function postForm(path: string, fields: Record<string, string>) {
  const res = await fetch(`${platform.url}${path}`, {
    method: "POST",
    headers: { "Content-Type": "application/x-www-form-urlencoded", Origin: platform.url },
    body: new URLSearchParams(fields).toString(),
  });
  return { status: res.status, html: await res.text() };
}

function deepLinkCode(html: string): string {
  const m = /href="norb:\/\/auth\?code=([^"]+)"/.exec(html);
  if (!m?.[1]) throw new Error("no deep link in page");
  return decodeURIComponent(m[1]);
}

describe("sign-in website", () => {
  it("signs in with a seeded account and hands over a one-time code", async () => {
    const page = await fetch(`${platform.url}/login?from=app`);
    expect(page.headers.get("content-type")).toContain("text/html");
    expect(await page.text()).toContain("demo@norb.test");

    const wrong = await postForm("/login", { email: "demo@norb.test", password: "nope" });
    expect(wrong.status).toBe(401);
    expect(wrong.html).toContain("Wrong account or password.");
    expect(wrong.html).not.toContain("norb://");

    const ok = await postForm("/login", { email: "demo@norb.test", password: PASSWORD });
    const code = deepLinkCode(ok.html);
    const exchanged = await api("POST", "/auth/exchange", { code });
    expect(exchanged.status).toBe(200);
    expect(exchanged.body).toMatchObject({ token_type: "bearer", user: { username: "demo" } });
    expect(typeof exchanged.body.refresh_token).toBe("string");

    const reused = await api("POST", "/auth/exchange", { code });
    expect(reused.status).toBe(400);
  });

  it.each([
    [
      { email: "fresh@norb.test", username: "fresh", password: "secret1" },
      200,
      "You are signed in",
    ],
    [
      { email: "demo@norb.test", username: "other", password: "secret1" },
      409,
      "already has an account",
    ],
    [{ email: "x@norb.test", username: "bad-name", password: "secret1" }, 400, "Usernames use"],
    [{ email: "y@norb.test", username: "okname", password: "short" }, 400, "at least 6"],
  ])("signs up %j with status %i", async (fields, status, text) => {
    const res = await postForm("/signup", fields);
    expect(res.status).toBe(status);
    expect(res.html).toContain(text);
    if (status === 200) {
      const exchanged = await api("POST", "/auth/exchange", { code: deepLinkCode(res.html) });
      expect(exchanged.body.user).toMatchObject({ email: fields.email, full_name: "" });
    }
  });

  it("escapes what it echoes back into a page", async () => {
    const res = await postForm("/signup", { email: "<b>@x", username: "<script>", password: "x" });
    expect(res.html).not.toContain("<script>");
    expect(res.html).toContain("&#60;script&#62;");
  });
});

describe("tokens", () => {
  it("refuses an expired access token until the refresh token gets a new one", async () => {
    const tokens = await signIn(platform.url);
    expect((await api("GET", "/auth/me", undefined, bearer(tokens.access_token))).status).toBe(200);

    await api("POST", "/__sim/expire", { tokens: "access" });
    const expired = await api("GET", "/auth/me", undefined, bearer(tokens.access_token));
    expect(expired.status).toBe(401);
    expect(expired.body).toEqual({ detail: "Access token expired" });

    const refreshed = await api("POST", "/auth/refresh", { refresh_token: tokens.refresh_token });
    expect(refreshed.status).toBe(200);
    expect(refreshed.body.access_token).not.toBe(tokens.access_token);
    const me = await api("GET", "/auth/me", undefined, bearer(refreshed.body.access_token));
    expect(me.body.user.email).toBe("demo@norb.test");
  });

  it("lets tokens run out after their configured lifetime", async () => {
    await api("POST", "/__sim/tokens", { access_ttl_s: 1 });
    const tokens = await signIn(platform.url);
    await new Promise((r) => setTimeout(r, 1100));
    expect((await api("GET", "/auth/me", undefined, bearer(tokens.access_token))).status).toBe(401);
  });

  it("refuses an expired or unknown refresh token with 401", async () => {
    const tokens = await signIn(platform.url);
    await api("POST", "/__sim/expire", { tokens: "refresh" });
    for (const refresh_token of [tokens.refresh_token, "nrt_made_up"]) {
      const res = await api("POST", "/auth/refresh", { refresh_token });
      expect(res.status).toBe(401);
    }
    expect((await api("POST", "/auth/refresh", {})).status).toBe(400);
  });

  it("ends sessions: one device, the others, then all", async () => {
    const here = await signIn(platform.url);
    const phone = await signIn(platform.url);
    const laptop = await signIn(platform.url);
    const list = await api("GET", "/auth/sessions", undefined, bearer(here.access_token));
    expect(list.body.sessions).toHaveLength(3);
    expect(list.body.sessions.filter((s: { is_current: boolean }) => s.is_current)).toHaveLength(1);

    const phoneSession = (
      await api("GET", "/auth/sessions", undefined, bearer(phone.access_token))
    ).body.sessions.find((s: { is_current: boolean }) => s.is_current);
    await api("DELETE", `/auth/sessions/${phoneSession.id}`, undefined, bearer(here.access_token));
    expect((await api("GET", "/auth/me", undefined, bearer(phone.access_token))).status).toBe(401);
    expect(
      (await api("POST", "/auth/refresh", { refresh_token: phone.refresh_token })).status,
    ).toBe(401);

    await api("DELETE", "/auth/sessions", undefined, bearer(here.access_token));
    expect((await api("GET", "/auth/me", undefined, bearer(laptop.access_token))).status).toBe(401);
    expect((await api("GET", "/auth/me", undefined, bearer(here.access_token))).status).toBe(200);

    await api("DELETE", "/auth/sessions/all", undefined, bearer(here.access_token));
    expect((await api("GET", "/auth/me", undefined, bearer(here.access_token))).status).toBe(401);
  });
});

describe("two-factor sign-in", () => {
  async function challenge(): Promise<string> {
    const code = await api("POST", "/__sim/codes", { email: "mfa@norb.test" });
    const res = await api("POST", "/auth/exchange", { code: code.body.code });
    expect(res.body).toEqual({ mfa_required: true, mfa_token: expect.any(String) });
    return res.body.mfa_token;
  }

  it("asks for a second factor and accepts the authenticator code", async () => {
    const mfa_token = await challenge();
    const wrong = await api("POST", "/auth/2fa/verify", { mfa_token, code: "000000x" });
    expect(wrong.status).toBe(401);
    const { body } = await api("GET", "/__sim/mfa-code?email=mfa%40norb.test");
    const ok = await api("POST", "/auth/2fa/verify", { mfa_token, code: body.code });
    expect(ok.status).toBe(200);
    expect(ok.body.user.username).toBe("secure");
    expect((await api("POST", "/auth/2fa/verify", { mfa_token, code: body.code })).status).toBe(
      401,
    );
  });

  it("accepts a recovery code once", async () => {
    const first = await api("POST", "/auth/2fa/verify", {
      mfa_token: await challenge(),
      code: "rescue-1",
    });
    expect(first.status).toBe(200);
    const second = await api("POST", "/auth/2fa/verify", {
      mfa_token: await challenge(),
      code: "rescue-1",
    });
    expect(second.status).toBe(401);
  });

  it("locks a challenge after five wrong codes", async () => {
    const mfa_token = await challenge();
    for (let i = 0; i < 5; i++) {
      expect((await api("POST", "/auth/2fa/verify", { mfa_token, code: "12345x" })).status).toBe(
        401,
      );
    }
    const { body } = await api("GET", "/__sim/mfa-code?email=mfa%40norb.test");
    const locked = await api("POST", "/auth/2fa/verify", { mfa_token, code: body.code });
    expect(locked.status).toBe(429);
  });
});

describe("origins", () => {
  it.each([
    [APP_ORIGIN, 200, APP_ORIGIN],
    ["https://evil.example", 403, null],
    ["http://localhost:5173", 403, null],
  ])("answers a call from %s with %i", async (origin, status, allow) => {
    const tokens = await signIn(platform.url);
    const res = await api("GET", "/auth/me", undefined, {
      ...bearer(tokens.access_token),
      Origin: origin,
    });
    expect(res.status).toBe(status);
    expect(res.headers.get("access-control-allow-origin")).toBe(allow);
  });

  it("admits the dev origin when it is configured", async () => {
    const { startPlatformServer } = await import("../src/server");
    const dev = await startPlatformServer({
      port: 0,
      extraOrigins: "http://localhost:5173/",
      settings: { ...platform.platform.state.settings },
    });
    try {
      const res = await fetch(`${dev.url}/auth/me`, {
        method: "OPTIONS",
        headers: { Origin: "http://localhost:5173", "Access-Control-Request-Method": "GET" },
      });
      expect(res.status).toBe(204);
      expect(res.headers.get("access-control-allow-origin")).toBe("http://localhost:5173");
      expect(res.headers.get("access-control-allow-methods")).toContain("DELETE");
    } finally {
      await dev.close();
    }
  });
});

describe("control API", () => {
  it("logs requests without their tokens and injects failures", async () => {
    const tokens = await signIn(platform.url);
    await api("POST", "/__sim/fail", { path: "/auth/me", status: 503, times: 1 });
    expect((await api("GET", "/auth/me", undefined, bearer(tokens.access_token))).status).toBe(503);
    expect((await api("GET", "/auth/me", undefined, bearer(tokens.access_token))).status).toBe(200);

    const log = await api("GET", "/__sim/requests");
    expect(
      log.body.requests.map(
        (r: { method: string; path: string; status: number }) =>
          `${r.method} ${r.path} ${r.status}`,
      ),
    ).toEqual(["POST /auth/exchange 200", "GET /auth/me 503", "GET /auth/me 200"]);
    expect(JSON.stringify(log.body)).not.toContain(tokens.access_token);
  });
});
