import { describe, expect, it } from "vitest";
import { fenceMediaPaths, mediaRowHeight, splitPaths, uploadUrl } from "./paths";

describe("splitPaths", () => {
  it.each([
    ["See C:\\work\\app\\main.ts.", false, ["See ", "[C:\\work\\app\\main.ts]", "."]],
    ["No path here", false, ["No path here"]],
    ["Log at /var/log/app.log now", true, ["Log at ", "[/var/log/app.log]", " now"]],
    ["Log at /var/log/app.log now", false, ["Log at /var/log/app.log now"]],
    ["and/or is not a path", true, ["and/or is not a path"]],
  ])("%j (posix %s)", (text, posix, expected) => {
    expect(splitPaths(text, posix).map((p) => (p.path ? `[${p.text}]` : p.text))).toEqual(expected);
  });
});

describe("media fences", () => {
  it("keeps image names, strips quotes and stops at 8", () => {
    const text = [
      '"a.png"',
      "`b.JPG`",
      "notes.txt",
      "c.webp",
      ...Array.from({ length: 8 }, (_, i) => `x${i}.gif`),
    ].join("\n");
    const paths = fenceMediaPaths(text, "image");
    expect(paths.slice(0, 3)).toEqual(["a.png", "b.JPG", "c.webp"]);
    expect(paths).toHaveLength(8);
  });

  it("keeps video and audio names for video fences", () => {
    expect(fenceMediaPaths("clip.mp4\nsong.mp3\npic.png", "video")).toEqual([
      "clip.mp4",
      "song.mp3",
    ]);
  });

  it.each([
    [1, 250],
    [2, 205],
    [3, 172],
    [4, 172],
    [5, 150],
    [6, 150],
    [7, 138],
    [8, 138],
  ])("%i media share rows of %i px", (count, height) => expect(mediaRowHeight(count)).toBe(height));

  it("addresses uploads by base name", () => {
    expect(uploadUrl("p1", "C:\\x\\uploads\\a b.png")).toBe(
      "http://127.0.0.1:28990/api/projects/p1/uploads/a%20b.png",
    );
  });
});
