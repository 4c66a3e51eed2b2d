import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { resetEngineState } from "../engine/testSupport";
import { useProjectStore } from "../platform/projectStore";
import { CANVAS_FADE_MS } from "../workspace/canvas/CanvasSlot";
import { useCanvasStore } from "../workspace/canvasStore";
import { ContextMenu } from "./ContextMenu";
import { LayoutRoot } from "./LayoutRoot";
import { useLayoutStore } from "./layoutStore";
import { useQuarvelViewStore } from "./quarvelViewStore";
import { draggedWidth, fittedRightWidth } from "./sidebarWidth";

const initialLayout = useLayoutStore.getState();

beforeEach(() => {
  resetEngineState();
  useLayoutStore.setState(initialLayout, true);
  useProjectStore.setState({ selectedProjectId: null, projectList: [] });
});

afterEach(() => {
  useQuarvelViewStore.getState().close();
  document.documentElement.removeAttribute("data-theme");
});

describe("sidebar width while dragging", () => {
  it.each([
    ["left, far right", "left", 260, 100, 2000, 400],
    ["left, far left", "left", 260, 100, -2000, 200],
    ["left, a little right", "left", 260, 100, 130, 290],
    ["right, far left", "right", 400, 900, -500, 400],
    ["right, far right", "right", 400, 900, 3000, 200],
    ["right, a little right", "right", 400, 900, 950, 350],
  ] as const)("%s", (_name, side, start, startX, x, expected) => {
    expect(draggedWidth(side, start, startX, x)).toBe(expected);
  });

  it.each([
    // side, press x, pointer x towards the centre, pointer x away from it
    ["left", 260, 1260, -500],
    ["right", 880, -200, 2000],
  ] as const)("stops the %s handle at 400 px and 200 px", (side, startX, inward, outward) => {
    useProjectStore.setState({ selectedProjectId: "p1", projectList: [{ id: "p1", name: "A" }] });
    render(<LayoutRoot />);
    const handle = screen.getByTestId(`${side}-sidebar-handle`);
    const sidebar = screen.getByTestId(`${side}-sidebar`);
    fireEvent.pointerDown(handle, { button: 0, clientX: startX, pointerId: 1 });
    expect(sidebar.className).toContain("is-resizing");
    fireEvent.pointerMove(handle, { clientX: outward, pointerId: 1 });
    expect(sidebar.style.width).toBe("200px");
    fireEvent.pointerMove(handle, { clientX: inward, pointerId: 1 });
    fireEvent.pointerUp(handle, { clientX: inward, pointerId: 1 });
    expect(sidebar.style.width).toBe("400px");
    expect(sidebar.className).not.toContain("is-resizing");
  });
});

describe("right sidebar on a narrow window", () => {
  it.each([
    // chosen width, window width, left sidebar as drawn, expected
    ["a wide window keeps the chosen width", 400, 1280, 260, 400],
    ["a narrower chosen width stays", 250, 1280, 260, 250],
    ["the 900 px minimum leaves the centre 300 px", 400, 900, 260, 340],
    ["a collapsed left sidebar leaves room for all of it", 400, 900, 48, 400],
    ["never below the minimum width", 400, 900, 400, 200],
  ])("%s", (_name, chosen, windowWidth, left, expected) => {
    expect(fittedRightWidth(chosen, windowWidth, left)).toBe(expected);
  });

  it("narrows with the window, gives the width back, and drags from what it shows", () => {
    const width = vi.spyOn(window, "innerWidth", "get").mockReturnValue(900);
    const resizeTo = (value: number) =>
      act(() => {
        width.mockReturnValue(value);
        window.dispatchEvent(new Event("resize"));
      });
    useProjectStore.setState({ selectedProjectId: "p1", projectList: [{ id: "p1", name: "A" }] });
    render(<LayoutRoot />);
    const sidebar = screen.getByTestId("right-sidebar");
    expect(sidebar.style.width).toBe("340px");
    resizeTo(1280);
    expect(sidebar.style.width).toBe("400px");
    resizeTo(900);
    const handle = screen.getByTestId("right-sidebar-handle");
    fireEvent.pointerDown(handle, { button: 0, clientX: 560, pointerId: 1 });
    fireEvent.pointerMove(handle, { clientX: 610, pointerId: 1 });
    fireEvent.pointerUp(handle, { clientX: 610, pointerId: 1 });
    expect(sidebar.style.width).toBe("290px");
    width.mockRestore();
  });
});

describe("layout root", () => {
  it("without a project shows the empty centre and no right sidebar", () => {
    render(<LayoutRoot />);
    expect(screen.getByText("Select or create a project to begin.")).toBeTruthy();
    expect(screen.queryByTestId("right-sidebar")).toBeNull();
    expect(screen.getByTestId("status-bar")).toBeTruthy();
  });

  it("with a project shows the right sidebar with its tabs", () => {
    useProjectStore.setState({
      selectedProjectId: "p1",
      projectList: [{ id: "p1", name: "Shop" }],
    });
    render(<LayoutRoot />);
    expect(screen.queryByText("Select or create a project to begin.")).toBeNull();
    expect(screen.getByTestId("right-sidebar")).toBeTruthy();
    for (const tab of ["Milestones", "Versions", "Secrets", "Config"]) {
      expect(screen.getByText(tab)).toBeTruthy();
    }
  });

  it("collapses the left sidebar to 48 px with an expand button", () => {
    render(<LayoutRoot />);
    fireEvent.click(screen.getByRole("button", { name: "Collapse projects sidebar" }));
    expect(screen.getByTestId("left-sidebar").style.width).toBe("48px");
    expect(screen.getByTestId("left-sidebar").className).toContain("is-animating");
    expect(screen.getByTitle("Expand sidebar")).toBeTruthy();
    expect(screen.getByTitle("New Project")).toBeTruthy();
  });

  it("hides the status bar while the Quarvel view is open", () => {
    render(<LayoutRoot />);
    act(() => useQuarvelViewStore.getState().open());
    expect(screen.queryByTestId("status-bar")).toBeNull();
  });
});

describe("design canvas", () => {
  const canvasOpen = () => useCanvasStore.getState().isOpen;
  const layoutBody = (container: HTMLElement) =>
    container.querySelector(".layout-body") as HTMLElement;
  const pressEscape = () => fireEvent.keyDown(document.body, { key: "Escape" });
  // The canvas works on the selected project.
  beforeEach(() => useProjectStore.setState({ selectedProjectId: "p1" }));

  it("without a selected project, the sidebar button leaves the app as it is", () => {
    useProjectStore.setState({ selectedProjectId: null });
    const { container } = render(<LayoutRoot canvasView={<div data-testid="canvas" />} />);
    fireEvent.click(screen.getByRole("button", { name: "Design Canvas" }));
    expect(canvasOpen()).toBe(false);
    expect(layoutBody(container).className).not.toContain("is-canvas-open");
    expect(screen.queryByTestId("canvas")).toBeNull();
  });

  it.each([
    ["expanded", false],
    ["collapsed", true],
  ])(
    "with no canvas view yet, the %s sidebar button toggles it, Escape closes it, nothing is blocked",
    (_name, collapsed) => {
      if (collapsed) useLayoutStore.getState().toggleCollapsed("left");
      const { container } = render(<LayoutRoot />);
      const button = () => screen.getByRole("button", { name: "Design Canvas" });
      fireEvent.click(button());
      expect(canvasOpen()).toBe(true);
      expect(button().getAttribute("aria-pressed")).toBe("true");
      expect(layoutBody(container).className).not.toContain("is-canvas-open");
      fireEvent.click(button());
      expect(canvasOpen()).toBe(false);
      fireEvent.click(button());
      act(pressEscape);
      expect(canvasOpen()).toBe(false);
      expect(button().getAttribute("aria-pressed")).toBe("false");
    },
  );

  it("with a canvas view, shows it over the dimmed layout until Escape, then fades it out", () => {
    vi.useFakeTimers();
    try {
      const { container } = render(<LayoutRoot canvasView={<div data-testid="canvas" />} />);
      fireEvent.click(screen.getByRole("button", { name: "Design Canvas" }));
      expect(layoutBody(container).className).toContain("is-canvas-open");
      expect(screen.getByTestId("canvas")).toBeTruthy();
      act(pressEscape);
      expect(layoutBody(container).className).not.toContain("is-canvas-open");
      // Still there while it fades, gone after.
      act(() => vi.advanceTimersByTime(CANVAS_FADE_MS - 10));
      expect(screen.getByTestId("canvas")).toBeTruthy();
      act(() => vi.advanceTimersByTime(20));
      expect(screen.queryByTestId("canvas")).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });

  it("the Escape that closes a menu in front of it leaves the canvas open", () => {
    render(<LayoutRoot canvasView={<div data-testid="canvas" />} />);
    fireEvent.click(screen.getByRole("button", { name: "Design Canvas" }));
    const onClose = vi.fn();
    render(<ContextMenu items={[{ label: "Copy" }]} x={0} y={0} onClose={onClose} />);
    act(pressEscape);
    expect(onClose).toHaveBeenCalled();
    expect(canvasOpen()).toBe(true);
  });
});

describe("Quarvel view theme", () => {
  it.each([
    ["light", "light"],
    ["dark", "dark"],
    [null, "dark"],
  ])("forces dark while open and restores %s as %s", (before, after) => {
    if (before) document.documentElement.setAttribute("data-theme", before);
    useQuarvelViewStore.getState().open();
    expect(document.documentElement.getAttribute("data-theme")).toBe("dark");
    useQuarvelViewStore.getState().close();
    expect(document.documentElement.getAttribute("data-theme")).toBe(after);
  });
});
