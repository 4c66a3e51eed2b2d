import { describe, expect, it } from "vitest";
import { parseNumber, rowsFromSchema, stepNumber } from "./configModel";
import { diffCardModel, diffTypeName, diffValues } from "./settingsDiff";

describe("number fields", () => {
  it.each([
    [1.1, -1, 0.1],
    [4.5, 1, 5.5],
    [0.2, 0.1, 0.3],
    [-0.7, 1, 0.3],
    [3, -1, 2],
  ])("%s %+d steps to %s without float noise", (value, delta, expected) => {
    expect(stepNumber(value, delta)).toBe(expected);
  });

  it.each([
    ["12", 12],
    [" 4.5 ", 4.5],
    ["-3", -3],
    ["12a", null],
    ["", null],
    ["Infinity", null],
    ["NaN", null],
  ])("reads %j as %s", (text, expected) => {
    expect(parseNumber(text)).toBe(expected);
  });
});

it("builds rows in the schema's order, skipping keys without a record", () => {
  const rows = rowsFromSchema({
    accent: { label: "Accent", type: "color" },
    broken: null,
    size: { label: "Size", type: "dropdown", options: ["S", 2, "M"] },
    odd: { label: "Odd", type: "slider" },
    token: { label: "Token", type: "text", secret: true, provisioned: true },
  });
  expect(rows.map((r) => [r.key, r.type, r.options, r.secret, r.provisioned])).toEqual([
    ["accent", "color", [], false, false],
    ["size", "dropdown", ["S", "M"], false, false],
    ["odd", null, [], false, false],
    ["token", "text", [], true, true],
  ]);
});

describe("diff cards", () => {
  it("renders nothing for an empty diff", () => {
    expect(diffCardModel({ adds: [], changes: [], removes: [] })).toBeNull();
    expect(diffCardModel(null)).toBeNull();
  });

  it("orders adds, changes, removes and counts each", () => {
    const model = diffCardModel({
      removes: [{ op: "remove", key: "old", type: "toggle", old_value: true }],
      changes: [
        {
          op: "change",
          key: "c",
          label: "Colour",
          type: "color",
          old_value: "#000000",
          new_value: "#ff0000",
        },
      ],
      adds: [{ op: "add", key: "n", label: "Count", type: "number", new_value: 3 }],
    });
    expect(model?.counts).toEqual({ add: 1, change: 1, remove: 1 });
    expect(model?.items.map((i) => [i.op, diffTypeName(i), diffValues(i)])).toEqual([
      ["add", "Number", ["3"]],
      ["change", "Color", ['"#000000"', '"#ff0000"']],
      ["remove", "Toggle", ["true"]],
    ]);
  });

  it.each([
    [{ secret: true, new_value: "sk-live-1", has_value: true }, ["••••••"]],
    [{ secret: true, new_value: "sk-live-1" }, ["••••••"]],
    [{ secret: true, has_value: false }, ["Not set"]],
    [{ type: "text" }, ["—"]],
    [{ type: "slider", new_value: 7 }, ["7"]],
  ])("shows %j as %j", (fields, expected) => {
    const model = diffCardModel({ adds: [{ op: "add", key: "k", type: "text", ...fields }] });
    expect(diffValues(model!.items[0]!)).toEqual(expected);
  });
});
