import { afterAll, beforeEach, describe, expect, it, vi } from "vitest";
import { startSimPlatform, type SimServer } from "../testPlatform";

// The platform address is fixed when the UI is built, so the modules load after the stand-in runs.
const sim: SimServer = await startSimPlatform();
vi.stubEnv("VITE_NORB_PLATFORM_URL", sim.url);
const { useAuthStore } = await import("../authStore");
const tokens = await import("../tokenStorage");
const { useUsernameCheckStore, useDevicesStore, useConsentStore, useProfileDraftStore } =
  await import("./accountStores");
const { setCurrentSocket } = await import("../../engine/socket");
const { recordingSocket } = await import("../../engine/testSupport");

const initialAuth = useAuthStore.getState();
const initial = {
  devices: useDevicesStore.getState(),
  consent: useConsentStore.getState(),
};

async function signIn(email = "demo@norb.test"): Promise<string> {
  const { code } = await sim.control<{ code: string }>("/__sim/codes", { email });
  expect(await useAuthStore.getState().exchangeCode(code)).toBe("ok");
  return tokens.getStoredToken() ?? "";
}

async function until(condition: () => boolean, what: string): Promise<void> {
  const deadline = Date.now() + 5000;
  while (!condition()) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
}

const fail = (path: string, method: string) =>
  sim.control("/__sim/fail", { path, method, status: 503 });

beforeEach(async () => {
  await sim.control("/__sim/reset", {});
  tokens.resetTokenStorageForTesting();
  useAuthStore.setState(initialAuth, true);
  useDevicesStore.setState(initial.devices, true);
  useConsentStore.setState(initial.consent, true);
  useUsernameCheckStore.getState().reset();
  useProfileDraftStore.getState().reset();
  await signIn();
});

afterAll(() => sim.stop());

describe("username check", () => {
  it("checks after a pause, ignores answers for older text, and falls back to idle", async () => {
    const check = useUsernameCheckStore.getState();
    check.typed("newbie", "demo");
    expect(useUsernameCheckStore.getState().status).toBe("checking");
    await until(() => useUsernameCheckStore.getState().status !== "checking", "the answer");
    expect(useUsernameCheckStore.getState().status).toBe("taken");

    check.typed("fresh.name_1", "demo");
    await until(() => useUsernameCheckStore.getState().status === "available", "available");
    check.typed("fresh.name_2", "demo");
    check.typed("demo", "demo");
    await new Promise((resolve) => setTimeout(resolve, 600));
    expect(useUsernameCheckStore.getState().status).toBe("idle");
    const checks = (await sim.requests()).filter((r) => r.path.startsWith("/account/username"));
    expect(checks).toHaveLength(2);

    await fail("/account/username-available/other", "GET");
    check.typed("other", "demo");
    await until(() => useUsernameCheckStore.getState().status === "idle", "idle after failure");
  });
});

describe("profile edits", () => {
  const user = () => {
    const current = useAuthStore.getState().user;
    if (current === null) throw new Error("signed out");
    return current;
  };
  const draft = () => useProfileDraftStore.getState();

  it("a failed save says why and keeps the edit for the next time the settings open", async () => {
    draft().edit(user(), "full_name", "Dee Mo");
    await fail("/account/profile", "PUT");
    await draft().save(user());
    expect(draft().error).toBe("Injected failure");
    // Shown again from the drafts, as a form opened afresh reads them.
    expect(draft().shown(user()).full_name).toBe("Dee Mo");
    await draft().save(user());
    expect(draft().error).toBeNull();
    expect(user().full_name).toBe("Dee Mo");
    expect(draft().edits).toEqual({});
  });

  it("a refused username no longer reads as available", async () => {
    draft().edit(user(), "username", "fresh.name");
    await until(() => useUsernameCheckStore.getState().status === "available", "available");
    await sim.control("/__sim/fail", { path: "/account/profile", method: "PUT", status: 409 });
    draft().leave(user(), "username");
    await until(() => draft().error !== null, "the refusal");
    expect(useUsernameCheckStore.getState().status).not.toBe("available");
    expect(draft().shown(user()).username).toBe("fresh.name");
  });

  it("saves a username left while its check still ran, once it is found free", async () => {
    draft().edit(user(), "username", "fresh.name_9");
    draft().leave(user(), "username");
    expect(useUsernameCheckStore.getState().status).toBe("checking");
    await until(() => useAuthStore.getState().user?.username === "fresh.name_9", "the save");
  });
});

describe("devices", () => {
  it("shows a failed list as an error, not as no devices", async () => {
    await fail("/auth/sessions", "GET");
    await useDevicesStore.getState().load();
    expect(useDevicesStore.getState()).toMatchObject({ sessions: [], error: "Injected failure" });
  });

  it("keeps a row whose sign-out failed and drops it when it works", async () => {
    await signIn();
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    await useDevicesStore.getState().load();
    const other = useDevicesStore.getState().sessions.find((s) => !s.is_current);
    expect(useDevicesStore.getState().sessions).toHaveLength(2);
    await fail(`/auth/sessions/${other?.id}`, "DELETE");
    await useDevicesStore.getState().revoke(other?.id ?? "");
    // The row still listed is what tells of the failure.
    expect(useDevicesStore.getState()).toMatchObject({ error: null, revoking: null });
    expect(useDevicesStore.getState().sessions).toHaveLength(2);
    await useDevicesStore.getState().revokeOthers();
    expect(useDevicesStore.getState().sessions.map((s) => s.is_current)).toEqual([true]);
  });
});

describe("capture consent", () => {
  it("saves one field, tells the Engine, and restores the old values on failure", async () => {
    const sent: Array<{ type: string; data?: unknown }> = [];
    setCurrentSocket(recordingSocket(sent));
    const consent = () => useConsentStore.getState();
    await consent().load();
    const before = consent().values;
    expect(before).toEqual({ capture_consent: false, retain_after_deletion: false });

    await consent().flip("capture_consent");
    expect(consent().values?.capture_consent).toBe(true);
    expect(sent).toEqual([{ type: "refresh_capture_consent" }]);

    await fail("/account/capture-consent", "PUT");
    const flipping = consent().flip("retain_after_deletion");
    expect(consent().values?.retain_after_deletion).toBe(true);
    expect(consent().saving).toBe("retain_after_deletion");
    await flipping;
    expect(consent()).toMatchObject({
      values: { capture_consent: true, retain_after_deletion: false },
      saveError: "Injected failure",
      saving: null,
    });
    expect(sent).toHaveLength(1);
    setCurrentSocket(null);
  });
});
