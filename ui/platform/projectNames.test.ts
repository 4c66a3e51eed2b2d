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
  it.each([
    { style: "windows", location: "C:\\Projects", expected: "C:\\Projects\\App" },
    { style: "windows", location: "C:\\Projects\\", expected: "C:\\Projects\\App" },
    { style: "posix", location: "/home/me/Projects", expected: "/home/me/Projects/App" },
    { style: "posix", location: "/home/me/Projects/", expected: "/home/me/Projects/App" },
  ] as const)("$style: $location and ' App ' give $expected", ({ style, location, expected }) => {
    expect(fullProjectPath(location, " App ", style)).toBe(expected);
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
