import { beforeEach, describe, expect, it } from "vitest";
import { dispatch } from "../engine/dispatcher";
import { resetEngineState } from "../engine/testSupport";
import { COLOR_PAIRS } from "./canvas/canvasLogic";
import { useCanvasStore } from "./canvasStore";

const canvas = () => useCanvasStore.getState();
const fields = { norbId: null, selector: "body", snippet: "" };

function drawAndLink() {
  canvas().addInkStroke({ id: "s", tool: "pen", color: "#4f7ef7", points: [0, 0, 1, 1] });
  canvas().setInkScroll({ x: 0, y: 40 });
  canvas().requestLink({ name: "hero", ...fields });
  canvas().boostTag("hero");
}

beforeEach(() => {
  resetEngineState();
  canvas().clear();
  canvas().setDesignFiles([{ name: "wireframe.html" }, { name: "home.html" }], "home.html");
});

describe("canvas store", () => {
  it.each([
    ["picking an older file", () => canvas().selectFile("wireframe.html")],
    ["the designer writing another file", () => canvas().designerWroteFile("about.html")],
    [
      "going back to the latest",
      () => (canvas().selectFile("wireframe.html"), drawAndLink(), canvas().followLatest()),
    ],
  ])("%s wipes the drawings and links of the page", (_name, change) => {
    drawAndLink();
    change();
    expect(canvas()).toMatchObject({
      inkStrokes: [],
      inkScroll: { x: 0, y: 0 },
      lastInkAt: null,
      linkedTags: [],
      pendingInserts: [],
      boostNonce: null,
    });
  });

  it("keeps them when the file shown stays the same", () => {
    drawAndLink();
    canvas().designerWroteFile("home.html");
    canvas().setDesignFiles([{ name: "home.html" }], "home.html");
    expect(canvas().inkStrokes).toHaveLength(1);
    expect(canvas().linkedTags).toHaveLength(1);
  });

  it("links a name once, colouring each new tag with a free pair", () => {
    expect(canvas().requestLink({ name: "a", ...fields })).toBe("linked");
    expect(canvas().requestLink({ name: "a", ...fields })).toBe("duplicate");
    canvas().requestLink({ name: "b", ...fields });
    expect(canvas().linkedTags.map((t) => t.pair)).toEqual([COLOR_PAIRS[0], COLOR_PAIRS[1]]);
    expect(
      canvas()
        .takeInserts()
        .map((t) => t.name),
    ).toEqual(["a", "b"]);
    expect(canvas().pendingInserts).toEqual([]);
    canvas().unlinkTag("a");
    canvas().requestLink({ name: "c", ...fields });
    expect(canvas().linkedTags.map((t) => [t.name, t.pair])).toEqual([
      ["b", COLOR_PAIRS[1]],
      ["c", COLOR_PAIRS[0]],
    ]);
    canvas().restoreTags([
      { name: "x", ...fields },
      { name: "x", ...fields },
    ]);
    expect(canvas().linkedTags.map((t) => t.name)).toEqual(["x"]);
    expect(canvas().pendingInserts).toEqual([]);
  });

  it("follows a designer edit by the text of its anchor line, and skips writes without a file", () => {
    const delta = (data: Record<string, unknown>) =>
      dispatch({
        type: "tool_call_content_delta",
        agent: "designer",
        data: { call_id: "c1", tool_name: "edit_file", live: true, ...data },
      });
    delta({ started: true, file_path: "", anchor_line: "  <h1>Hi</h1>" });
    expect(canvas().quarvelLive).toBeNull();
    delta({
      started: true,
      file_path: "a.html",
      anchor: "  <h1>Hi</h1>",
      anchor_line: "  <h1>Hi</h1>",
    });
    delta({ delta: "  <h1>Bye</h1>\n" });
    expect(canvas().quarvelLive).toMatchObject({
      path: "a.html",
      anchorLine: "  <h1>Hi</h1>",
      content: "  <h1>Bye</h1>\n",
    });
    dispatch({ type: "tool_call_result", agent: "designer", data: { call_id: "c1" } });
    expect(canvas().quarvelDecor).toMatchObject({
      kind: "diff",
      removed: "  <h1>Hi</h1>",
      added: "  <h1>Bye</h1>\n",
    });
    dispatch({ type: "designer_file_read", data: { path: "" } });
    expect(canvas().quarvelDecor?.kind).toBe("diff");
  });

  it("an edit ending without content leaves no decor", () => {
    canvas().quarvelLiveStart({
      callId: "c",
      path: "a",
      tool: "edit_file",
      anchor: "x",
      anchorLine: "x",
    });
    canvas().quarvelLiveEnd(null);
    expect(canvas().quarvelDecor).toBeNull();
  });
});
