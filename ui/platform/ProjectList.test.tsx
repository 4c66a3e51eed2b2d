import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { resetEngineState } from "../engine/testSupport";
import { ContextMenu } from "../shell/ContextMenu";
import { useContextMenuStore } from "../shell/contextMenuStore";
import { useProjectDialogStore } from "./projectDialogStore";
import { ProjectList } from "./ProjectList";
import { useProjectStore } from "./projectStore";

const shop = {
  id: "p1",
  name: "Shop",
  description: "Sells things",
  path: "C:\\P\\Shop",
  icon: "Rocket",
};

/** What the Engine answers to the list request the view makes when it mounts. */
let engineList: unknown[] = [];

beforeEach(() => {
  resetEngineState();
  useContextMenuStore.setState({ menu: null });
  useProjectDialogStore.setState({ dialog: null });
  engineList = [];
  vi.spyOn(globalThis, "fetch").mockImplementation(() =>
    Promise.resolve(new Response(JSON.stringify(engineList), { status: 200 })),
  );
});

afterEach(() => vi.restoreAllMocks());

it("fills the list from the Engine when it mounts", async () => {
  engineList = [shop];
  render(<ProjectList collapsed={false} selectable onOpen={() => undefined} />);
  expect(await screen.findByText("Shop")).toBeTruthy();
  expect(vi.mocked(globalThis.fetch).mock.calls.map(([url]) => String(url))).toEqual([
    "http://127.0.0.1:28990/api/projects",
  ]);
});

it("reads No projects yet. when empty, and shows nothing collapsed", () => {
  const { rerender, container } = render(
    <ProjectList collapsed={false} selectable onOpen={() => undefined} />,
  );
  expect(screen.getByText("No projects yet.")).toBeTruthy();
  rerender(<ProjectList collapsed selectable onOpen={() => undefined} />);
  expect(container.textContent).toBe("");
});

it("opens a project on click and offers its menu on right-click", () => {
  engineList = [shop];
  act(() => useProjectStore.setState({ projectList: [shop], selectedProjectId: "p1" }));
  const onOpen = vi.fn();
  render(<ProjectList collapsed={false} selectable={false} onOpen={onOpen} />);
  const row = screen.getByText("Shop").closest(".sidebar-project") as HTMLElement;
  expect(row.className).not.toMatch(/is-active/);
  expect(screen.getByText("Sells things")).toBeTruthy();
  fireEvent.click(row);
  expect(onOpen).toHaveBeenCalledWith("p1");
  onOpen.mockClear();
  fireEvent.keyDown(screen.getByRole("button", { name: /^Shop/ }), { key: "Enter" });
  expect(onOpen).toHaveBeenCalledWith("p1");

  fireEvent.contextMenu(row, { clientX: 40, clientY: 60 });
  const menu = useContextMenuStore.getState().menu;
  expect(menu).toMatchObject({ x: 40, y: 60 });
  expect(menu?.items.map((item) => [item.label, item.danger ?? false])).toEqual([
    ["Edit Project Details", false],
    ["Reveal in File Explorer", false],
    ["Delete", true],
  ]);
  menu?.items[2]?.onClick?.();
  expect(useProjectDialogStore.getState().dialog).toEqual({ kind: "delete", project: shop });
});

it("collapsed buttons carry the name and description as their tooltip", () => {
  engineList = [shop];
  act(() => useProjectStore.setState({ projectList: [shop], selectedProjectId: "p1" }));
  render(<ProjectList collapsed selectable onOpen={() => undefined} />);
  const button = screen.getByRole("button", { name: "Shop" });
  expect(button.title).toBe("Shop\nSells things");
  expect(button.className).toMatch(/is-active/);
});

/** The main window's one menu, drawn from the store as the application root draws it. */
function OpenMenu() {
  const menu = useContextMenuStore((state) => state.menu);
  const close = useContextMenuStore((state) => state.closeMenu);
  return menu ? <ContextMenu {...menu} onClose={close} /> : null;
}

it("the more button toggles its project's menu, pressed as a pointer presses it", () => {
  const other = { id: "p2", name: "Blog", icon: null };
  engineList = [shop, other];
  act(() => useProjectStore.setState({ projectList: [shop, other] }));
  render(
    <>
      <ProjectList collapsed={false} selectable onOpen={() => undefined} />
      <OpenMenu />
    </>,
  );
  const shopMore = screen.getByRole("button", { name: `More actions for ${shop.name}` });
  const blogMore = screen.getByRole("button", { name: `More actions for ${other.name}` });
  const press = (element: Element) => {
    fireEvent.mouseDown(element);
    fireEvent.click(element);
  };
  const menuShown = () => screen.queryByRole("menu") !== null;

  press(shopMore as HTMLElement);
  expect(menuShown()).toBe(true);
  press(shopMore as HTMLElement);
  expect(menuShown()).toBe(false);
  press(shopMore as HTMLElement);
  expect(menuShown()).toBe(true);
  // Another project's button moves the menu to that project rather than only closing it.
  press(blogMore as HTMLElement);
  expect(useContextMenuStore.getState().menu?.anchor).toBe(blogMore);
  fireEvent.mouseDown(document.body);
  expect(menuShown()).toBe(false);
});
