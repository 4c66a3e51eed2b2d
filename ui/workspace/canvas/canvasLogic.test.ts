import { describe, expect, it } from "vitest";
import {
  captureFileName,
  checkPageMessage,
  COLOR_PAIRS,
  erasedBy,
  modifiedText,
  pickPair,
  prettyName,
  splitTagged,
  withoutPills,
  strokeHit,
  tagsToSend,
  validTagName,
  type InkStroke,
  type LinkedTag,
} from "./canvasLogic";

const tag = (name: string, pair = COLOR_PAIRS[0]!): LinkedTag => ({
  name,
  norbId: name,
  selector: `#${name}`,
  snippet: "<b/>",
  pair,
});

describe("tags", () => {
  it("gives a new tag the first pair whose first colour is free", () => {
    expect(pickPair([])).toBe(COLOR_PAIRS[0]);
    expect(pickPair([tag("a", COLOR_PAIRS[0]), tag("b", COLOR_PAIRS[2])])).toBe(COLOR_PAIRS[1]);
    expect(pickPair(COLOR_PAIRS.map((p, i) => tag(String(i), p)))).toBe(COLOR_PAIRS[0]);
  });

  it.each([
    ["hero", true],
    ["  cta button ", true],
    ["", false],
    ["a⟧b", false],
    ["⟦x", false],
    ["line\nbreak", false],
    ["tab\there", false],
    ["x".repeat(81), false],
    [42, false],
  ])("name %j is usable: %s", (name, ok) => {
    expect(validTagName(name)).toBe(ok);
  });

  it("sends only linked tags named as pills in the text, at most eight", () => {
    const linked = ["a", "b", "c", ...Array.from({ length: 9 }, (_, i) => `n${i}`)].map((n) =>
      tag(n),
    );
    expect(tagsToSend("look at ⟦a⟧ and ⟦zz⟧", linked)).toEqual([
      { name: "a", norb_id: "a", selector: "#a", snippet: "<b/>" },
    ]);
    const many = linked.map((t) => `⟦${t.name}⟧`).join(" ");
    expect(tagsToSend(many, linked)).toHaveLength(8);
  });

  it("splits text into literal runs and pills of linked names only", () => {
    expect(splitTagged("a ⟦x⟧ b ⟦y⟧", (n) => n === "x")).toEqual([
      { text: "a " },
      { tag: "x" },
      { text: " b ⟦y⟧" },
    ]);
  });
});

describe("messages from the preview page", () => {
  const png = "data:image/png;base64,iVBORw0KGgo=";
  it.each([
    [{ type: "norb-bridge-ready" }, { type: "norb-bridge-ready" }],
    [
      { type: "norb-scroll", x: 3, y: 40 },
      { type: "norb-scroll", x: 3, y: 40 },
    ],
    [{ type: "norb-scroll" }, { type: "norb-scroll", x: 0, y: 0 }],
    [{ type: "norb-scroll", x: Infinity, y: 0 }, null],
    [{ type: "norb-scroll", x: "1", y: 0 }, null],
    [{ type: "norb-link-request", tag: { name: "a⟧b", selector: "x" } }, null],
    [{ type: "norb-link-request", tag: null }, null],
    [
      { type: "norb-link-request", tag: { name: " cta ", norbId: "", selector: 5, snippet: "s" } },
      {
        type: "norb-link-request",
        tag: { name: "cta", norbId: null, selector: "", snippet: "s" },
      },
    ],
    [
      { type: "norb-capture-result", ok: true, dataUrl: png },
      { type: "norb-capture-result", ok: true, dataUrl: png, error: "" },
    ],
    [
      { type: "norb-capture-result", ok: true, dataUrl: "data:text/html;base64,PGI+" },
      { type: "norb-capture-result", ok: false, dataUrl: null, error: "" },
    ],
    [{ type: "norb-unknown" }, null],
    ["norb-bridge-ready", null],
    [null, null],
  ])("%j -> %j", (data, expected) => {
    expect(checkPageMessage(data)).toEqual(expected);
  });

  it("caps long tag fields", () => {
    const message = checkPageMessage({
      type: "norb-link-request",
      tag: { name: "x", selector: "s".repeat(5000), snippet: "p".repeat(5000) },
    });
    expect(message?.type === "norb-link-request" && message.tag.selector.length).toBe(500);
  });
});

describe("design files", () => {
  it.each([
    ["home-mock.html", "Home"],
    ["landing_page--v2.HTML", "Landing page v2"],
    ["wireframe.html", "Wireframe"],
    ["-mock.html", "-mock.html"],
  ])("%s reads as %s", (name, pretty) => {
    expect(prettyName(name)).toBe(pretty);
  });

  it.each([
    [30_000, "just now"],
    [5 * 60_000, "5m ago"],
    [3 * 3_600_000, "3h ago"],
    [30 * 3_600_000, "yesterday"],
  ])("%i ms ago reads %s", (ago, text) => {
    const now = Date.parse("2025-03-10T12:00:00Z");
    expect(modifiedText(new Date(now - ago).toISOString(), now)).toBe(text);
  });

  it("names a capture after its kind and the design", () => {
    expect(captureFileName(true, "home mock!.html", 5)).toBe("ink-home-mock--5.png");
    expect(captureFileName(false, null, 7)).toBe("canvas-wireframe-7.png");
  });
});

describe("ink hit-testing", () => {
  const pen: InkStroke = { id: "p", tool: "pen", color: "#4f7ef7", points: [0, 0, 100, 0] };
  const box: InkStroke = { id: "b", tool: "rect", color: "#4f7ef7", points: [200, 200, 300, 260] };
  it.each([
    [pen, 50, 5, true],
    [pen, 50, 20, false],
    [box, 250, 201, true],
    [box, 250, 230, false],
    [box, 299, 240, true],
  ])("%#: (%i, %i) hits %s", (stroke, x, y, hit) => {
    expect(strokeHit(stroke, x, y)).toBe(hit);
  });

  it("sweeps the eraser's path between moves, so a fast stroke still erases", () => {
    expect(erasedBy([pen, box], [50, -40], [50, 40])).toEqual(["p"]);
    expect(erasedBy([pen, box], [0, 100], [10, 100])).toEqual([]);
  });
});

describe("withoutPills", () => {
  it.each([
    [
      "drops the named pills and their spaces",
      "make ⟦hero⟧ bigger ⟦cta⟧ ",
      ["hero", "cta"],
      "make bigger ",
    ],
    ["keeps the pills of other tags", "⟦a⟧ and ⟦b⟧", ["a"], "and ⟦b⟧"],
    ["keeps the text when no names are given", "⟦a⟧ x", [], "⟦a⟧ x"],
  ])("%s", (_, text, names, expected) => {
    expect(withoutPills(text, names)).toBe(expected);
  });
});
