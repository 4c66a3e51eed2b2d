import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ChatInput } from "../../conversation/ChatInput";
import { resetEngineState } from "../../engine/testSupport";
import { useProjectStore } from "../../platform/projectStore";
import { useQuarvelViewStore } from "../../shell/quarvelViewStore";
import { useCanvasStore } from "../canvasStore";
import { useLifecycleStore } from "../lifecycleStore";
import { OpenCanvasTab, TAB_SLIDE_MS } from "./OpenCanvasTab";

const tab = () => screen.queryByRole("button", { name: /Open Canvas/ });
const phase = (p: string | null) => act(() => useLifecycleStore.getState().setCurrentPhase(p));
const frame = () => act(() => vi.advanceTimersByTime(20));

beforeEach(() => {
  vi.useFakeTimers();
  resetEngineState();
  useCanvasStore.getState().clear();
  useProjectStore.setState({ selectedProjectId: "p1", projectList: [{ id: "p1", name: "Shop" }] });
});
afterEach(() => {
  vi.useRealTimers();
  useQuarvelViewStore.getState().close();
});

describe("Open Canvas tab", () => {
  it.each([
    ["design", true],
    ["discussion", false],
    ["ux_planning", false],
    ["planning", false],
    ["development", false],
    [null, false],
  ])("in the %s phase is shown: %s", (p, shown) => {
    phase(p);
    render(<OpenCanvasTab />);
    frame();
    expect(tab() !== null).toBe(shown);
  });

  it("sits in the main chat input", () => {
    phase("design");
    render(<ChatInput />);
    frame();
    expect(tab()?.title).toBe("Open the Design Canvas");
  });

  it("opens the canvas, leaving the Quarvel view, and stands lifted while it is open", () => {
    phase("design");
    useQuarvelViewStore.getState().open();
    render(<OpenCanvasTab />);
    frame();
    expect(tab()?.className).toContain("is-shown");
    fireEvent.click(tab()!);
    expect(useCanvasStore.getState().isOpen).toBe(true);
    expect(useQuarvelViewStore.getState().isOpen).toBe(false);
    expect(tab()?.className).toContain("is-lifted");
    // Pressed again while open it does not close the canvas.
    fireEvent.click(tab()!);
    expect(useCanvasStore.getState().isOpen).toBe(true);
    act(() => useCanvasStore.getState().close());
    expect(tab()?.className).not.toContain("is-lifted");
  });

  it("slides in after mounting and out before it goes when the phase moves on", () => {
    phase("design");
    render(<OpenCanvasTab />);
    expect(tab()?.className).not.toContain("is-shown");
    frame();
    expect(tab()?.className).toContain("is-shown");
    phase("planning");
    expect(tab()?.className).not.toContain("is-shown");
    act(() => vi.advanceTimersByTime(TAB_SLIDE_MS - 20));
    expect(tab()).not.toBeNull();
    act(() => vi.advanceTimersByTime(40));
    expect(tab()).toBeNull();
  });

  it("comes straight back when the phase returns while it slides out", () => {
    phase("design");
    render(<OpenCanvasTab />);
    frame();
    phase("planning");
    act(() => vi.advanceTimersByTime(100));
    phase("design");
    expect(tab()?.className).toContain("is-shown");
    act(() => vi.advanceTimersByTime(TAB_SLIDE_MS * 2));
    expect(tab()).not.toBeNull();
  });

  it("without a project opens nothing", () => {
    phase("design");
    useProjectStore.setState({ selectedProjectId: null });
    render(<OpenCanvasTab />);
    frame();
    fireEvent.click(tab()!);
    expect(useCanvasStore.getState().isOpen).toBe(false);
  });
});
