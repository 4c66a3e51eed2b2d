import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { resetEngineState } from "../engine/testSupport";
import { loadProjectIcons } from "../platform/projectIconSet";
import { useProjectStore } from "../platform/projectStore";
import { useClosingStore } from "./closingStore";
import { setHostTransportForTesting } from "./host";
import { HOLD_MENU_MS } from "./NavButtons";
import { useNavigationStore } from "./navigationStore";
import { useQuarvelViewStore } from "./quarvelViewStore";
import { TitleBar } from "./TitleBar";
import { updateProgress } from "./UpdateIndicator";
import { useUpdateStore } from "./updateStore";

const initialNavigation = useNavigationStore.getState();
const initialUpdate = useUpdateStore.getState();
let commands: string[];

beforeEach(() => {
  resetEngineState();
  useNavigationStore.setState(initialNavigation, true);
  useUpdateStore.setState(initialUpdate, true);
  useClosingStore.setState({ closing: false });
  commands = [];
  setHostTransportForTesting({
    isNative: true,
    windowLabel: "main",
    invoke: (command) => {
      commands.push(command);
      return Promise.resolve(command === "window_is_maximized" ? false : null);
    },
  });
});

afterEach(() => {
  vi.useRealTimers();
  useQuarvelViewStore.getState().close();
  setHostTransportForTesting(undefined);
});

describe("title bar", () => {
  it("starts closing on the first Close and destroys the window on a second", async () => {
    render(<TitleBar />);
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(useClosingStore.getState().closing).toBe(true);
    expect(commands).not.toContain("window_destroy");
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    await Promise.resolve();
    expect(commands).toContain("window_destroy");
  });

  it("titles the window with Quarvel over the project's name", () => {
    useProjectStore.setState({
      selectedProjectId: "p1",
      projectList: [{ id: "p1", name: "Shop" }],
    });
    render(<TitleBar />);
    expect(screen.getByText("Shop")).toBeTruthy();
    act(() => useQuarvelViewStore.getState().open());
    expect(screen.getByText("Quarvel")).toBeTruthy();
    expect(screen.queryByText("Shop")).toBeNull();
  });

  it("opens the back history on a 400 ms hold without also stepping back", () => {
    vi.useFakeTimers();
    useProjectStore.setState({ projectList: [{ id: "a", name: "Alpha" }] });
    useNavigationStore.setState({
      history: [{ kind: "project", id: "a" }, { kind: "project", id: "gone" }, { kind: "quarvel" }],
      index: 2,
    });
    render(<TitleBar />);
    const back = screen.getByRole("button", { name: "Back" });
    expect(screen.getByRole("button", { name: "Forward" })).toHaveProperty("disabled", true);
    fireEvent.pointerDown(back, { button: 0 });
    act(() => vi.advanceTimersByTime(HOLD_MENU_MS - 1));
    expect(document.querySelector(".shell-menu")).toBeNull();
    act(() => vi.advanceTimersByTime(1));
    const labels = [...document.querySelectorAll(".shell-menu__label")].map((e) => e.textContent);
    expect(labels).toEqual(["Project", "Alpha"]);
    fireEvent.pointerUp(back);
    fireEvent.click(back);
    expect(useNavigationStore.getState().index).toBe(2);
  });
});

describe("history menus", () => {
  it("show each project's own icon, the file glyph when it has none", async () => {
    await loadProjectIcons();
    useProjectStore.setState({
      projectList: [
        { id: "a", name: "Alpha", icon: "Rocket" },
        { id: "b", name: "Beta", icon: null },
        { id: "c", name: "Gamma", icon: "NoSuchGlyph" },
      ],
    });
    useNavigationStore.setState({
      history: [
        { kind: "project", id: "a" },
        { kind: "project", id: "b" },
        { kind: "project", id: "c" },
        { kind: "quarvel" },
      ],
      index: 3,
    });
    render(<TitleBar />);
    fireEvent.contextMenu(screen.getByRole("button", { name: "Back" }));
    const glyphs = [...document.querySelectorAll(".shell-menu__item")].map((row) => {
      const svg = row.querySelector(".shell-menu__icon svg");
      return [row.textContent, svg?.getAttribute("data-icon") ?? svg?.getAttribute("class")];
    });
    expect(glyphs).toEqual([
      ["Gamma", "file-text"],
      ["Beta", "file-text"],
      ["Alpha", expect.stringMatching(/lucide-rocket/)],
    ]);
  });
});

describe("update indicator", () => {
  const buttonNames = () =>
    [...document.querySelectorAll(".title-bar button")].map((b) => b.getAttribute("aria-label"));

  it.each([
    ["none", 0, 0, null, null],
    ["downloading", 30, 120, "Update downloading", "25%"],
    ["downloading", 5, 0, "Update downloading", "0%"],
    ["ready", 120, 120, "Update ready", null],
  ])("with status %s (%i of %i bytes) shows %s", (status, downloaded, size, label, fill) => {
    useUpdateStore.setState({ status, downloaded, size });
    render(<TitleBar />);
    if (label === null) {
      expect(document.querySelector(".update-indicator")).toBeNull();
      return;
    }
    // It sits right before the window buttons.
    expect(buttonNames().slice(-4)).toEqual([label, "Minimize", "Maximize", "Close"]);
    const bar = document.querySelector<HTMLElement>(".update-indicator__fill");
    expect(bar?.style.width ?? null).toBe(fill);
  });

  it("toggles the popover and is absent from secondary windows", () => {
    useUpdateStore.setState({ status: "ready" });
    const { unmount } = render(<TitleBar />);
    fireEvent.click(screen.getByRole("button", { name: "Update ready" }));
    expect(useUpdateStore.getState().popoverOpen).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Update ready" }));
    expect(useUpdateStore.getState().popoverOpen).toBe(false);
    unmount();
    render(<TitleBar variant="secondary" title="Versions — NORB" />);
    expect(screen.queryByRole("button", { name: "Update ready" })).toBeNull();
  });

  it("caps the progress at 100 %", () => {
    expect(updateProgress(300, 200)).toBe(100);
  });
});
