import { describe, expect, it } from "vitest";
import { fullProjectPath, proposeFreeName, spacedIconName } from "./projectNames";

describe("proposeFreeName", () => {
  it.each([
    { typed: "App", taken: ["app", "app-1", "App-2"], expected: "App-3" },
    { typed: "app-7", taken: ["app", "app-1", "App-2", "app-7"], expected: "app-3" },
    { typed: "site-", taken: ["site-"], expected: "site-1" },
    { typed: "fresh", taken: ["app"], expected: null },
  ])("$typed among $taken proposes $expected", ({ typed, taken, expected }) => {
    expect(proposeFreeName(typed, taken)).toBe(expected);
  });
});

describe("fullProjectPath", () => {
  it("joins with exactly one backslash whether or not the location ends in one", () => {
    expect(fullProjectPath("C:\\Projects", " App ")).toBe("C:\\Projects\\App");
    expect(fullProjectPath("C:\\Projects\\", "App")).toBe("C:\\Projects\\App");
  });
});

describe("spacedIconName", () => {
  it.each([
    ["PaintBucket", "Paint Bucket"],
    ["Gamepad2", "Gamepad2"],
    ["Volume2", "Volume2"],
    ["Building2", "Building2"],
    ["MonitorSmartphone", "Monitor Smartphone"],
  ])("%s reads %s", (name, spaced) => {
    expect(spacedIconName(name)).toBe(spaced);
  });
});
