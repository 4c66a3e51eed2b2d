import { act, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useDesignerConversationStore } from "../../conversation/designerConversationStore";
import { useCanvasStore } from "../canvasStore";
import { PreviewView } from "./PreviewView";

const canvas = () => useCanvasStore.getState();

beforeEach(() => {
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
  vi.stubGlobal(
    "fetch",
    vi.fn(() => Promise.reject(new Error("no engine in tests"))),
  );
  canvas().clear();
  canvas().open();
  canvas().setDesignFiles([{ name: "wireframe.html", modifiedAt: 0 }], "wireframe.html");
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("the preview frame", () => {
  it("starts a reloaded page at its top, so ink lands where it is drawn", () => {
    render(<PreviewView projectId="p1" />);
    act(() => canvas().setInkScroll({ x: 0, y: 640 }));
    // A designer answer finishing reloads the page.
    act(() => useDesignerConversationStore.setState({ streamingMessageId: "d1" }));
    act(() => useDesignerConversationStore.setState({ streamingMessageId: null }));
    expect(canvas().inkScroll).toEqual({ x: 0, y: 0 });
  });

  it("offers the drawing's capture only while the preview is the view shown", () => {
    render(<PreviewView projectId="p1" />);
    expect(canvas().captureInkComposite).not.toBeNull();
    act(() => canvas().setView("quarvel"));
    expect(canvas().captureInkComposite).toBeNull();
    act(() => canvas().setView("preview"));
    expect(canvas().captureInkComposite).not.toBeNull();
  });
});
