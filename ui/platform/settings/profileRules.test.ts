import { describe, expect, it } from "vitest";
import { profileUpdate, startValues, usernameStatusFor } from "./profileRules";

const user = { id: "u", username: "demo", full_name: "", work_description: "Designer" };

describe("profile fields", () => {
  it("start with the capitalised username where no name is stored", () => {
    expect(startValues(user)).toEqual({
      username: "demo",
      full_name: "Demo",
      norb_calling: "Demo",
      work_description: "Designer",
    });
  });

  it.each([
    ["", "idle"],
    ["demo", "idle"],
    ["new.name_2", "checking"],
    ["with-hyphen", "invalid"],
    ["a".repeat(18), "invalid"],
  ])("give the username %j the status %s", (typed, status) => {
    expect(usernameStatusFor(typed, "demo")).toBe(status);
  });

  it("send only what differs, the username only when available", () => {
    const values = { ...startValues(user), username: "fresh" };
    expect(profileUpdate(values, user, false)).toEqual({ full_name: "Demo", norb_calling: "Demo" });
    expect(profileUpdate(values, user, true)).toMatchObject({ username: "fresh" });
    const stored = { ...user, full_name: "Demo", norb_calling: "Demo" };
    expect(profileUpdate(startValues(stored), stored, false)).toBeNull();
  });
});
