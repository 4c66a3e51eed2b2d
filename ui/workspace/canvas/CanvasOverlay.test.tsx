import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { resetEngineState } from "../../engine/testSupport";
import { useProjectStore } from "../../platform/projectStore";
import { useDesignerConversationStore } from "../../conversation/designerConversationStore";
import { useCanvasStore } from "../canvasStore";
import CanvasOverlay from "./CanvasOverlay";
import { resetDesignerComposer, useDesignerComposerStore } from "./designerComposerStore";

const composer = () => useDesignerComposerStore.getState();
const overlay = () => screen.getByTestId("design-canvas");
const field = () => screen.getByTestId("design-composer-field");
const escape = () => fireEvent.keyDown(document.body, { key: "Escape" });

beforeEach(() => {
  resetEngineState();
  resetDesignerComposer();
  useCanvasStore.getState().clear();
  vi.stubGlobal(
    "fetch",
    vi.fn(() => Promise.resolve(new Response(JSON.stringify({ files: [], latest: null })))),
  );
  useProjectStore.setState({ projectList: [{ id: "p1", name: "Shop" }] });
  useProjectStore.getState().setSelectedProject("p1");
  useCanvasStore.getState().open();
});
afterEach(() => {
  vi.unstubAllGlobals();
});

describe("canvas overlay", () => {
  it("on closing stops being shown and leaves Escape to the app behind it", async () => {
    render(<CanvasOverlay />);
    await screen.findByText("Nothing on the canvas yet.");
    await vi.waitFor(() => expect(overlay().className).toContain("is-shown"));
    act(() => useCanvasStore.getState().close());
    expect(overlay().className).not.toContain("is-shown");
    expect(overlay().className).toContain("is-leaving");
    const event = new KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true });
    document.body.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(false);
  });

  it.each([
    { key: "Escape", ctrlKey: false },
    { key: "f", ctrlKey: true },
  ])("leaves $key in the canvas's terminal to the program there", async (keys) => {
    render(<CanvasOverlay />);
    await screen.findByText("Nothing on the canvas yet.");
    const widget = document.createElement("div");
    widget.className = "xterm";
    const input = document.createElement("textarea");
    widget.append(input);
    document.body.append(widget);
    const event = new KeyboardEvent("keydown", { ...keys, bubbles: true, cancelable: true });
    input.dispatchEvent(event);
    widget.remove();
    expect(event.defaultPrevented).toBe(false);
    expect(useCanvasStore.getState().isOpen).toBe(true);
  });

  it("maximises the composer out of the receded stage, keeping its text, and Escape restores it", async () => {
    act(() => composer().setText("make it bolder"));
    render(<CanvasOverlay />);
    await screen.findByText("Nothing on the canvas yet.");
    fireEvent.click(screen.getByRole("button", { name: "Maximize" }));
    expect(composer().maximized).toBe(true);
    expect(overlay().className).toContain("is-receded");
    const floating = field().closest(".design-composer");
    expect(floating?.className).toContain("is-maximized");
    // Outside the scaled stage, so it fills the window at full size.
    expect(field().closest(".canvas-stage")).toBeNull();
    expect(field().closest(".design-composer-float")).not.toBeNull();
    expect(field().textContent).toBe("make it bolder");
    expect(screen.getAllByTestId("design-composer-field")).toHaveLength(1);
    expect(screen.getByRole("button", { name: "Minimize (Esc)" })).toBeTruthy();

    act(escape);
    expect(composer().maximized).toBe(false);
    expect(useCanvasStore.getState().isOpen).toBe(true);
    expect(field().closest(".design-chat")).not.toBeNull();
    expect(field().textContent).toBe("make it bolder");
    expect(overlay().className).not.toContain("is-receded");
  });

  it("restores a maximised composer when the canvas closes", async () => {
    render(<CanvasOverlay />);
    await screen.findByText("Nothing on the canvas yet.");
    fireEvent.click(screen.getByRole("button", { name: "Maximize" }));
    act(() => useCanvasStore.getState().close());
    expect(composer().maximized).toBe(false);
    expect(document.querySelector(".design-composer-float")).toBeNull();
  });

  it("draws a finished reply that names a tag as Markdown with the tag as a pill", async () => {
    useDesignerConversationStore.getState().setMessages([
      {
        id: "a1",
        role: "assistant",
        agent: "designer",
        blocks: [{ type: "text", content: "**Bolder** now:\n\n- ⟦cta⟧ is red\n- `⟦code⟧` stays" }],
        createdAt: "2026-01-01T00:00:00Z",
      },
    ]);
    render(<CanvasOverlay />);
    const bold = await screen.findByText("Bolder");
    expect(bold.tagName).toBe("STRONG");
    const pill = document.querySelector<HTMLElement>(".design-pill.is-history");
    expect(pill?.textContent).toBe("cta");
    expect(pill?.closest("li")).not.toBeNull();
    expect(screen.getByText("⟦code⟧").tagName).toBe("CODE");
  });
});
