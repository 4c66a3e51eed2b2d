import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import type { EngineSocket } from "../engine/socket";
import { startSimPlatform, type SimServer } from "./testPlatform";

// The platform address is fixed when the UI is built, so the modules load after the stand-in runs.
const sim: SimServer = await startSimPlatform();
vi.stubEnv("VITE_NORB_PLATFORM_URL", `${sim.url}/`);
const { useAuthStore, resetAuthSessionForTesting, MFA_ERRORS } = await import("./authStore");
const { accountApi } = await import("./api");
const tokens = await import("./tokenStorage");
const { setCurrentSocket, setEngineSocketOptions } = await import("../engine/socket");
const { handleDeepLink } = await import("./session");
const { avatarSrc, PLATFORM_BASE_URL } = await import("./config");

const initial = useAuthStore.getState();
let sent: Array<{ type: string; data?: { token?: string } }> = [];

function fakeSocket(): EngineSocket {
  return {
    readyState: 1,
    send: (data: string) => sent.push(JSON.parse(data) as (typeof sent)[number]),
    close: () => undefined,
    onopen: null,
    onclose: null,
    onerror: null,
    onmessage: null,
  };
}

/** Signs the account in through a one-time code and returns the issued tokens. */
async function signIn(email = "demo@norb.test"): Promise<{ token: string; refresh: string }> {
  const { code } = await sim.control<{ code: string }>("/__sim/codes", { email });
  expect(await useAuthStore.getState().exchangeCode(code)).toBe("ok");
  const token = tokens.getStoredToken();
  const refresh = tokens.getStoredRefreshToken();
  if (token === null || refresh === null) throw new Error("no tokens after sign-in");
  return { token, refresh };
}

/** A fresh program start with these tokens in the credential store. */
function restart(token: string, refresh: string | null): void {
  tokens.resetTokenStorageForTesting();
  tokens.storeTokens(token, refresh);
  useAuthStore.setState(initial, true);
}

const count = (list: Array<{ method: string; path: string }>, method: string, path: string) =>
  list.filter((r) => r.method === method && r.path === path).length;

async function until(condition: () => boolean | Promise<boolean>, what: string): Promise<void> {
  const deadline = Date.now() + 5000;
  while (!(await condition())) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setImmediate(resolve));
  }
}

/** Lets outstanding network work finish (real time; only the timeouts are fake). */
async function settle(ms = 60): Promise<void> {
  const end = Date.now() + ms;
  while (Date.now() < end) await new Promise((resolve) => setImmediate(resolve));
}

beforeAll(() => {
  expect(PLATFORM_BASE_URL).toBe(sim.url);
});

beforeEach(async () => {
  await sim.control("/__sim/reset", {});
  tokens.resetTokenStorageForTesting();
  resetAuthSessionForTesting();
  useAuthStore.setState(initial, true);
  sent = [];
  setCurrentSocket(fakeSocket());
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  resetAuthSessionForTesting();
  setCurrentSocket(null);
});

afterAll(async () => {
  await sim.stop();
});

describe("start-up check", () => {
  it("a refused access token with a working refresh token ends signed in after one refresh", async () => {
    const { token, refresh } = await signIn();
    await sim.control("/__sim/expire", { tokens: "access" });
    restart(token, refresh);
    const before = await sim.requests();
    sent = [];

    await useAuthStore.getState().init();

    const state = useAuthStore.getState();
    expect(state.user?.email).toBe("demo@norb.test");
    expect(state.loading).toBe(false);
    const fresh = tokens.getStoredToken();
    expect(fresh).not.toBe(token);
    expect(state.token).toBe(fresh);
    expect(state.refreshToken).toBe(refresh);
    const during = (await sim.requests()).slice(before.length);
    expect(during.map((r) => `${r.method} ${r.path} ${r.status}`)).toEqual([
      "GET /auth/me 401",
      "POST /auth/refresh 200",
      "GET /auth/me 200",
    ]);
    expect(sent).toEqual([{ type: "auth", data: { token: fresh } }]);
  });

  it.each([
    { failure: "answers 503", unreachable: false },
    { failure: "cannot be reached", unreachable: true },
  ])(
    "when the platform $failure, re-checks after 2, 4, 8, 16, 30, 30 s until it answers",
    async ({ unreachable }) => {
      const { token, refresh } = await signIn();
      restart(token, refresh);
      // The start-up check and the first five re-checks fail; the sixth re-check gets through.
      const failing = 6;
      // Checks that have had their answer (or their network failure).
      let checks = 0;
      let sent = 0;
      const realFetch = globalThis.fetch;
      vi.spyOn(globalThis, "fetch").mockImplementation((input, init) => {
        if (!String(input).endsWith("/auth/me")) return realFetch(input, init);
        sent += 1;
        const answer =
          unreachable && sent <= failing
            ? Promise.reject(new TypeError("Failed to fetch"))
            : realFetch(input, init);
        return answer.finally(() => {
          checks += 1;
        });
      });
      if (!unreachable) {
        await sim.control("/__sim/fail", { path: "/auth/me", status: 503, times: failing });
      }
      vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });

      await useAuthStore.getState().init();
      expect(useAuthStore.getState()).toMatchObject({ loading: false, user: null });

      let seen = 1;
      for (const delay of [2000, 4000, 8000, 16000, 30000, 30000]) {
        vi.advanceTimersByTime(delay - 1);
        await settle();
        expect(checks, `no check before ${delay} ms`).toBe(seen);
        vi.advanceTimersByTime(1);
        seen += 1;
        await until(() => checks === seen, `the check after ${delay} ms`);
      }
      await until(() => useAuthStore.getState().user !== null, "the user");
      expect(useAuthStore.getState().user?.email).toBe("demo@norb.test");
      vi.advanceTimersByTime(60000);
      await settle();
      expect(checks).toBe(seen);
      expect(tokens.getStoredToken()).toBe(token);
    },
    30000,
  );
});

describe("platformRequest", () => {
  it("three simultaneous 401s cause one refresh and one retry each", async () => {
    await signIn();
    await sim.control("/__sim/expire", { tokens: "access" });
    const before = (await sim.requests()).length;
    sent = [];

    const answers = await Promise.all([
      accountApi.getUsage(),
      accountApi.getUsage(),
      accountApi.getCaptureConsent(),
    ]);

    expect(answers[2]).toHaveProperty("capture_consent");
    const during = (await sim.requests()).slice(before);
    expect(count(during, "POST", "/auth/refresh")).toBe(1);
    expect(count(during, "GET", "/account/usage")).toBe(4);
    expect(count(during, "GET", "/account/capture-consent")).toBe(2);
    expect(sent.filter((m) => m.type === "auth")).toHaveLength(1);
    expect(useAuthStore.getState().user).not.toBeNull();
  });

  it("a 401 after a good refresh fails with the second answer's text and refreshes once", async () => {
    await signIn();
    await sim.control("/__sim/expire", { tokens: "access" });
    const realFetch = globalThis.fetch;
    let usageCalls = 0;
    vi.spyOn(globalThis, "fetch").mockImplementation(async (input, init) => {
      const response = await realFetch(input, init);
      if (String(input).endsWith("/account/usage") && ++usageCalls === 1) {
        expect(await response.clone().json()).toEqual({ detail: "Access token expired" });
        await sim.control("/__sim/fail", { path: "/account/usage", status: 401, times: 1 });
      }
      return response;
    });
    const before = (await sim.requests()).length;

    await expect(accountApi.getUsage()).rejects.toThrow("Injected failure");

    const during = (await sim.requests()).slice(before);
    expect(count(during, "POST", "/auth/refresh")).toBe(1);
    expect(usageCalls).toBe(2);
  });

  it("a refused refresh signs out and shows the auth modal", async () => {
    await signIn();
    await sim.control("/__sim/expire", { tokens: "all" });
    sent = [];
    await expect(accountApi.getUsage()).rejects.toThrow("Access token expired");
    expect(useAuthStore.getState()).toMatchObject({ user: null, token: null, showAuthModal: true });
    expect(tokens.getStoredToken()).toBeNull();
    expect(tokens.getStoredRefreshToken()).toBeNull();
    expect(sent).toEqual([{ type: "deauth" }]);
  });
});

describe("two-factor sign-in", () => {
  it("asks for a code, rejects a wrong one with the server's text, then signs in", async () => {
    const { code } = await sim.control<{ code: string }>("/__sim/codes", {
      email: "mfa@norb.test",
    });
    expect(await useAuthStore.getState().exchangeCode(code)).toBe("mfa");
    expect(useAuthStore.getState().mfaChallenge?.mfaToken).toEqual(expect.any(String));

    const wrong = await useAuthStore.getState().verifyMfa("000000");
    expect(wrong.ok).toBe(false);
    expect(useAuthStore.getState().mfaChallenge).not.toBeNull();

    const { code: good } = await sim.control<{ code: string }>(
      "/__sim/mfa-code?email=mfa%40norb.test",
    );
    expect(await useAuthStore.getState().verifyMfa(` ${good} `)).toEqual({ ok: true });
    expect(useAuthStore.getState()).toMatchObject({ mfaChallenge: null });
    expect(useAuthStore.getState().user?.email).toBe("mfa@norb.test");
  });

  it("verifyMfa after Cancel says no verification is in progress", async () => {
    const { code } = await sim.control<{ code: string }>("/__sim/codes", {
      email: "mfa@norb.test",
    });
    await useAuthStore.getState().exchangeCode(code);
    useAuthStore.getState().cancelMfa();
    expect(await useAuthStore.getState().verifyMfa("123456")).toEqual({
      ok: false,
      error: MFA_ERRORS.none,
    });
  });
});

describe("deep links", () => {
  // The Engine link opens its sockets here instead of on the Engine's port.
  let opened = 0;
  beforeEach(() => {
    opened = 0;
    setEngineSocketOptions({
      create: () => {
        opened += 1;
        return fakeSocket();
      },
    });
  });
  afterEach(() => setEngineSocketOptions(undefined));

  it("an auth link signs in and reconnects; one without a code does nothing", async () => {
    const before = (await sim.requests()).length;
    await handleDeepLink("norb://auth");
    await handleDeepLink("norb://auth?other=1");
    await handleDeepLink("not a url");
    expect((await sim.requests()).length).toBe(before);
    expect(useAuthStore.getState().user).toBeNull();
    expect(opened).toBe(0);

    const { code } = await sim.control<{ code: string }>("/__sim/codes", {
      email: "demo@norb.test",
    });
    await handleDeepLink(`norb://auth?code=${encodeURIComponent(code)}`);
    expect(useAuthStore.getState().user?.email).toBe("demo@norb.test");
    expect(opened).toBe(1);
    // A used code fails and falls back to the stored token, which still works.
    await handleDeepLink(`norb://auth?code=${encodeURIComponent(code)}`);
    expect(useAuthStore.getState().user?.email).toBe("demo@norb.test");
  });
});

describe("avatar address", () => {
  it.each([
    ["/avatars/u1.png", `${sim.url}/avatars/u1.png`],
    ["https://cdn.example/a.png", "https://cdn.example/a.png"],
    ["", null],
    [null, null],
  ])("%s loads from %s", (value, expected) => {
    expect(avatarSrc(value)).toBe(expected);
  });
});
