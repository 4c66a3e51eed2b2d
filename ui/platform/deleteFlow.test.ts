import { describe, expect, it } from "vitest";
import { confirmationMatches, confirmOutcome, pastedCode } from "./deleteFlow";

describe("confirmOutcome", () => {
  it.each([
    [{ deleted: true }, { kind: "deleted" }],
    [{ step: "final_confirm" }, { kind: "screen", screen: "final_confirm" }],
    [
      { step: "verify_code", masked_email: "d***@norb.test" },
      { kind: "screen", screen: "verify_code", maskedEmail: "d***@norb.test" },
    ],
    [{ step: "verify_code" }, { kind: "screen", screen: "verify_code", maskedEmail: "" }],
    [{ deleted: false }, { kind: "stay" }],
    [{ step: "something_new" }, { kind: "stay" }],
    [null, { kind: "stay" }],
  ])("%j leads to %j", (answer, outcome) => {
    expect(confirmOutcome(answer)).toEqual(outcome);
  });
});

describe("pastedCode", () => {
  it.each([
    ["12-34", ["1", "2", "3", "4"], 3, true],
    ["1a2", ["1", "2", "", ""], 2, false],
    ["987654", ["9", "8", "7", "6"], 3, true],
    ["abc", ["", "", "", ""], 0, false],
  ])("%s fills %j and focuses box %i", (text, boxes, focus, complete) => {
    expect(pastedCode(text)).toEqual({ boxes, focus, complete });
  });
});

it("the typed confirmation ignores case and surrounding spaces", () => {
  expect(confirmationMatches("  my APP ", "My App")).toBe(true);
  expect(confirmationMatches("My Ap", "My App")).toBe(false);
});
