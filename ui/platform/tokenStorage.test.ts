import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setHostTransportForTesting } from "../shell/host";
import {
  clearStoredTokens,
  flushTokenWrites,
  getStoredRefreshToken,
  getStoredToken,
  loadTokens,
  reloadStoredToken,
  resetTokenStorageForTesting,
  storeTokens,
} from "./tokenStorage";

/** A host whose credential commands keep values in a map and record every call. */
function fakeHost(vault: Map<string, string>, native = true) {
  const calls: Array<[string, Record<string, unknown>]> = [];
  setHostTransportForTesting({
    isNative: native,
    windowLabel: "main",
    invoke: async (command, args) => {
      calls.push([command, args]);
      await new Promise((resolve) => setTimeout(resolve, 1));
      const key = String(args.key);
      if (command === "credential_get") return vault.get(key) ?? null;
      if (command === "credential_set") vault.set(key, String(args.value));
      if (command === "credential_delete") vault.delete(key);
      return null;
    },
  });
  return calls;
}

beforeEach(() => resetTokenStorageForTesting());
afterEach(() => setHostTransportForTesting(undefined));

describe("token storage", () => {
  it("reads the credential store into memory and writes through to it, never to web storage", async () => {
    const vault = new Map([
      ["norb_token", "tok-A"],
      ["norb_refresh_token", "ref-A"],
    ]);
    fakeHost(vault);
    expect(getStoredToken()).toBeNull();
    await loadTokens();
    expect([getStoredToken(), getStoredRefreshToken()]).toEqual(["tok-A", "ref-A"]);

    storeTokens("tok-B", null);
    expect(getStoredToken()).toBe("tok-B");
    await flushTokenWrites();
    expect(Object.fromEntries(vault)).toEqual({ norb_token: "tok-B", norb_refresh_token: "ref-A" });
    expect(localStorage.length).toBe(0);

    clearStoredTokens();
    await flushTokenWrites();
    expect(vault.size).toBe(0);
    expect([getStoredToken(), getStoredRefreshToken()]).toEqual([null, null]);
  });

  it("keeps host writes in call order, so a sign-out after a sign-in stays signed out", async () => {
    const vault = new Map<string, string>();
    const calls = fakeHost(vault);
    storeTokens("tok", "ref");
    clearStoredTokens();
    storeTokens("tok-2", null);
    await flushTokenWrites();
    expect(calls.map(([command, args]) => `${command} ${String(args.key)}`)).toEqual([
      "credential_set norb_token",
      "credential_set norb_refresh_token",
      "credential_delete norb_token",
      "credential_delete norb_refresh_token",
      "credential_set norb_token",
    ]);
    expect(Object.fromEntries(vault)).toEqual({ norb_token: "tok-2" });
  });

  it("a sign-in during the load is not undone by the load", async () => {
    fakeHost(new Map([["norb_token", "old"]]));
    const loading = loadTokens();
    storeTokens("new", "ref");
    await loading;
    expect([getStoredToken(), getStoredRefreshToken()]).toEqual(["new", "ref"]);
  });

  it("moves tokens an older version left in web storage into the credential store", async () => {
    localStorage.setItem("norb_token", "legacy-tok");
    localStorage.setItem("norb_refresh_token", "legacy-ref");
    const vault = new Map<string, string>();
    fakeHost(vault);
    await loadTokens();
    await flushTokenWrites();
    expect(getStoredToken()).toBe("legacy-tok");
    expect(Object.fromEntries(vault)).toEqual({
      norb_token: "legacy-tok",
      norb_refresh_token: "legacy-ref",
    });
    expect(localStorage.getItem("norb_token")).toBeNull();
    expect(localStorage.getItem("norb_refresh_token")).toBeNull();
  });

  it("a failing credential store is logged without the value and the memory still serves", async () => {
    setHostTransportForTesting({
      isNative: true,
      windowLabel: "main",
      invoke: () => Promise.reject(new Error("keyring locked")),
    });
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    await loadTokens();
    storeTokens("secret-tok", "secret-ref");
    await flushTokenWrites();
    expect(getStoredToken()).toBe("secret-tok");
    expect(warn).toHaveBeenCalled();
    expect(JSON.stringify(warn.mock.calls)).not.toMatch(/secret-/);
  });

  it("outside the program the tokens live in memory only", async () => {
    const calls = fakeHost(new Map(), false);
    await loadTokens();
    storeTokens("tok", "ref");
    await flushTokenWrites();
    expect(calls).toEqual([]);
    expect(localStorage.length).toBe(0);
    expect(getStoredToken()).toBe("tok");
  });
});

describe("reading a token again after another window changed it", () => {
  /** A host whose credential reads wait until the test answers them, in any order. */
  function slowReads() {
    const pending: Array<(value: unknown) => void> = [];
    setHostTransportForTesting({
      isNative: true,
      windowLabel: "versions",
      invoke: (command) =>
        command === "credential_get"
          ? new Promise((resolve, reject) => {
              pending.push((value) => (value instanceof Error ? reject(value) : resolve(value)));
            })
          : Promise.resolve(null),
    });
    return async (count: number) => {
      for (let i = 0; i < 20 && pending.length < count; i += 1) await Promise.resolve();
      expect(pending).toHaveLength(count);
      return pending;
    };
  }

  it("keeps the newest value whatever order the reads and writes settle in", async () => {
    const reads = slowReads();
    const first = reloadStoredToken("norb_token");
    const second = reloadStoredToken("norb_token");
    const [answerFirst, answerSecond] = await reads(2);
    answerSecond?.("tok-new");
    answerFirst?.("tok-old");
    expect([await first, await second]).toEqual([false, true]);
    expect(getStoredToken()).toBe("tok-new");

    // A sign-in in this window after the read began is newer than what the read returns.
    const third = reloadStoredToken("norb_token");
    const [, , answerThird] = await reads(3);
    storeTokens("tok-mine", null);
    answerThird?.("tok-new");
    expect(await third).toBe(false);
    expect(getStoredToken()).toBe("tok-mine");
  });

  it("a failed read keeps the token held, and unknown keys are ignored", async () => {
    const reads = slowReads();
    storeTokens("tok", null);
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const reload = reloadStoredToken("norb_token");
    const [fail] = await reads(1);
    fail?.(new Error("keyring locked"));
    expect(await reload).toBe(false);
    expect(getStoredToken()).toBe("tok");
    expect(await reloadStoredToken("norb_other")).toBe(false);
  });
});
