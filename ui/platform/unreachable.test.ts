import { afterAll, describe, expect, it, vi } from "vitest";
import { startSimPlatform, type SimServer } from "./testPlatform";

// The platform address is fixed when the UI is built, so the modules load after the stand-in runs.
const sim: SimServer = await startSimPlatform();
vi.stubEnv("VITE_NORB_PLATFORM_URL", sim.url);
const { useAuthStore } = await import("./authStore");
const { accountApi } = await import("./api");
const { ConnectionFailure } = await import("./request");
const { useConsentStore, useProfileDraftStore } = await import("./settings/accountStores");
const { sendSupportMessage } = await import("./support/supportSend");

afterAll(() => sim.stop());

describe("a platform that cannot be reached", () => {
  it("fails without the webview's words, so each view says its own sentence", async () => {
    const { code } = await sim.control<{ code: string }>("/__sim/codes", {
      email: "demo@norb.test",
    });
    expect(await useAuthStore.getState().exchangeCode(code)).toBe("ok");
    await useConsentStore.getState().load();
    const user = useAuthStore.getState().user;
    if (user === null) throw new Error("not signed in");
    await sim.stop();

    const failure = await accountApi.updatePassword("old-pass", "new-pass").catch((e) => e);
    expect(failure).toBeInstanceOf(ConnectionFailure);
    expect(failure).toHaveProperty("message", "");

    await useConsentStore.getState().flip("capture_consent");
    expect(useConsentStore.getState().saveError).toBe("Failed to save");
    expect(await sendSupportMessage(null, "hello", [])).toMatchObject({
      ok: false,
      error: "The chat could not be started.",
    });
    useProfileDraftStore.getState().edit(user, "full_name", "Dee");
    await useProfileDraftStore.getState().save(user);
    expect(useProfileDraftStore.getState().error).toBe("Failed to save");
  });
});
