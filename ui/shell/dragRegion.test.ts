import { describe, expect, it } from "vitest";
import { isInDragRegion } from "./dragRegion";

describe("isInDragRegion", () => {
  document.body.innerHTML = `
    <header data-drag-region>
      <span id="word">NORB</span>
      <button id="close"><svg id="icon"></svg></button>
    </header>
    <main id="content"></main>`;
  const byId = (id: string) => document.getElementById(id);

  it.each([
    ["the wordmark inside the region", "word", true],
    ["a button inside the region", "close", false],
    ["an icon inside that button", "icon", false],
    ["content outside any region", "content", false],
  ])("%s → %s", (_label, id, expected) => {
    expect(isInDragRegion(byId(id))).toBe(expected);
  });
});
