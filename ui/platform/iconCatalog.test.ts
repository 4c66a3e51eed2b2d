import { describe, expect, it } from "vitest";
import { filterIconCategories, ICON_CATEGORIES } from "./iconCatalog";

describe("filterIconCategories", () => {
  it("an empty query keeps every category", () => {
    expect(filterIconCategories("  ")).toHaveLength(ICON_CATEGORIES.length);
  });

  it("matches the spaced name, keeps each appearance, and drops empty categories", () => {
    const found = filterIconCategories(" Paint b");
    expect(found.map((c) => c.name)).toEqual(["Objects & Tools", "Editing"]);
    expect(found.every((c) => c.icons.join() === "PaintBucket")).toBe(true);
  });

  it("a category whose name matches stays with all its available icons", () => {
    const found = filterIconCategories("weather", (name) => name !== "Haze");
    expect(found).toHaveLength(1);
    expect(found[0]?.icons).toContain("Cloud");
    expect(found[0]?.icons).not.toContain("Haze");
  });

  it("nothing matching gives no categories", () => {
    expect(filterIconCategories("zzzz")).toEqual([]);
  });
});
