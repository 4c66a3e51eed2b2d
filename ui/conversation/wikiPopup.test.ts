import { describe, expect, it } from "vitest";
import { placeWikiPopup, wikiEmbedUrl, wikiPageUrl } from "./wikiPopup";

const link = (top: number, left: number) => ({ top, bottom: top + 20, left, width: 60 });

describe("placeWikiPopup", () => {
  it.each([
    ["below when there is room", link(100, 500), 1200, 900, { top: 128, left: 340 }],
    [
      "above when the room below is short and above is larger",
      link(700, 500),
      1200,
      900,
      { top: 272, left: 340 },
    ],
    [
      "below when both are short but below is larger",
      link(200, 500),
      1200,
      600,
      { top: 168, left: 340 },
    ],
    ["kept 12 px from the left edge", link(100, 0), 1200, 900, { top: 128, left: 12 }],
    ["kept 12 px from the right edge", link(100, 1180), 1200, 900, { top: 128, left: 808 }],
  ])("%s", (_name, rect, w, h, expected) => {
    expect(placeWikiPopup(rect, w, h)).toEqual(expected);
  });
});

describe("wiki addresses", () => {
  it("adds focus only when there is one", () => {
    expect(wikiPageUrl("deploy")).toBe("http://127.0.0.1:28990/noki#deploy");
    expect(wikiEmbedUrl("deploy", "custom domains")).toBe(
      "http://127.0.0.1:28990/noki?embed=1&focus=custom%20domains#deploy",
    );
    expect(wikiEmbedUrl("deploy", undefined)).toBe("http://127.0.0.1:28990/noki?embed=1#deploy");
  });
});
