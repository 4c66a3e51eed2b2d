import { beforeEach, describe, expect, it, vi } from "vitest";
import { isNewerVersion, useUpdateStore } from "./updateStore";

const initial = useUpdateStore.getState();
const state = () => useUpdateStore.getState();

beforeEach(() => {
  useUpdateStore.setState(initial, true);
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
});

describe("isNewerVersion against 0.2.26", () => {
  it.each([
    { version: "0.2.26", newer: false },
    { version: "0.2.9", newer: false },
    { version: "0.2.27", newer: true },
    { version: "0.3", newer: true },
    { version: "0.2.27-beta", newer: true },
    { version: "v0.3", newer: false },
    { version: "0.2.26.9", newer: false },
  ])("$version → $newer", ({ version, newer }) => {
    expect(isNewerVersion(version, "0.2.26")).toBe(newer);
  });
});

describe("applyStatus", () => {
  it("rejects a report that is not newer than the running version, unless it is a test", () => {
    state().setAppVersion("0.2.26");
    state().applyStatus({ status: "ready", version: "0.2.26", installer_path: "x" });
    expect(state()).toMatchObject({ status: "none", installerPath: null });
    state().applyStatus({ status: "ready", version: "0.2.26", test: true });
    expect(state()).toMatchObject({ status: "ready", testFlow: true });
  });

  it("opens the popover once per download until a none report resets it", () => {
    state().applyStatus({ status: "ready", version: "1.0.0" });
    expect(state().popoverOpen).toBe(true);
    state().setPopoverOpen(false);
    state().applyStatus({ status: "downloading", version: "1.0.0" });
    state().applyStatus({ status: "ready", version: "1.0.0" });
    expect(state().popoverOpen).toBe(false);
    state().applyStatus({ status: "none" });
    state().applyStatus({ status: "ready", version: "1.0.1" });
    expect(state().popoverOpen).toBe(true);
  });

  it("keeps the byte count while downloading and shows 0 when ready without one", () => {
    state().applyStatus({ status: "downloading", version: "1.0.0", downloaded: 50, size: 100 });
    state().applyStatus({ status: "downloading", version: "1.0.0" });
    expect(state().downloaded).toBe(50);
    state().applyStatus({ status: "ready", version: "1.0.0" });
    expect(state()).toMatchObject({ downloaded: 0, size: 100 });
  });

  it("drops a stored download once the running version turns out to be as new", () => {
    state().applyStatus({ status: "ready", version: "0.2.26" });
    state().setAppVersion("0.2.26");
    expect(state()).toMatchObject({ status: "none", version: null, appVersion: "0.2.26" });
  });
});
