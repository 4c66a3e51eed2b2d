import { describe, expect, it } from "vitest";
import { windowRoleFromHash } from "./windowRole";

describe("windowRoleFromHash", () => {
  it.each([
    ["", "main"],
    ["#", "main"],
    ["#versions", "versions"],
    ["#testlive", "testlive"],
    ["#testlive?viewer=1", "testlive"],
    ["#Versions", "main"],
    ["#something-else", "main"],
  ])("%j is the %s window", (hash, role) => {
    expect(windowRoleFromHash(hash)).toBe(role);
  });
});
