import { act, configure, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterAll, afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { resetEngineState } from "../engine/testSupport";
import { DeleteProjectDialog, CreateProjectDialog, EditProjectDialog } from "./ProjectDialogs";
import type { ProjectRecord } from "./api";
import { useProjectStore, SELECTED_PROJECT_KEY } from "./projectStore";
import { ENGINE_HTTP_BASE } from "./request";
import { startSimEngine, type SimServer } from "./testPlatform";

// Debounced checks and a real Engine on a busy machine: allow more than the default second.
configure({ asyncUtilTimeout: 4000 });

// Every Engine request of the UI goes to the stand-in Engine on its own port.
const engine: SimServer = await startSimEngine();
const realFetch = globalThis.fetch;

beforeEach(async () => {
  vi.spyOn(globalThis, "fetch").mockImplementation((input, init) =>
    realFetch(String(input).replace(ENGINE_HTTP_BASE, engine.url), init),
  );
  await engine.control("/__sim/reset", { data: true });
  resetEngineState();
});

afterEach(() => vi.restoreAllMocks());
afterAll(() => engine.stop());

async function seed(...names: string[]): Promise<ProjectRecord[]> {
  const made: ProjectRecord[] = [];
  for (const name of names) {
    made.push(await useProjectStore.getState().createProject(name, "", "C:\\Projects"));
  }
  return made;
}

describe("ProjectStore", () => {
  it("creates newest first, updates in place, and forgets a removed selection", async () => {
    const [first, second] = await seed("alpha", "beta");
    expect(useProjectStore.getState().projectList.map((p) => p.name)).toEqual(["beta", "alpha"]);
    expect(first?.path).toBe("C:\\Projects\\alpha");

    const updated = await useProjectStore
      .getState()
      .updateProject(first?.id ?? "", { name: "Alpha", icon: "Rocket" });
    expect(updated).toMatchObject({ name: "Alpha", icon: "Rocket" });
    expect(useProjectStore.getState().projectList[1]).toEqual(updated);

    useProjectStore.getState().setSelectedProject(second?.id ?? "");
    expect(localStorage.getItem(SELECTED_PROJECT_KEY)).toBe(second?.id);
    useProjectStore.getState().removeProject(second?.id ?? "");
    expect(useProjectStore.getState().selectedProjectId).toBeNull();
    expect(localStorage.getItem(SELECTED_PROJECT_KEY)).toBeNull();
  });

  it("a failing list keeps the old list and logs the warning", async () => {
    await seed("kept");
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    vi.mocked(globalThis.fetch).mockRejectedValueOnce(new TypeError("Failed to fetch"));
    await useProjectStore.getState().fetchProjects();
    expect(useProjectStore.getState().projectList.map((p) => p.name)).toEqual(["kept"]);
    expect(warn.mock.calls[0]?.[0]).toBe(
      "[projects] list fetch failed (engine not up yet?) — will retry on WS connect:",
    );
  });
});

describe("create dialog", () => {
  it("proposes a free name for a clash, and the chip fills the field", async () => {
    await seed("app", "app-1", "App-2");
    render(<CreateProjectDialog onClosed={() => undefined} />);
    fireEvent.change(screen.getByPlaceholderText("My Web App"), { target: { value: "App" } });
    const chip = await screen.findByRole("button", { name: "App-3" });
    expect(screen.getByRole("alert").textContent).toBe(
      "A project with this name already exists, try App-3 instead?",
    );
    fireEvent.click(chip);
    expect(screen.getByPlaceholderText<HTMLInputElement>("My Web App").value).toBe("App-3");
  });

  it.each([
    {
      platform: "Win32",
      placeholder: "C:\\Projects",
      location: "C:\\Work\\",
      path: "C:\\Work\\Shop",
    },
    {
      platform: "Linux x86_64",
      placeholder: "/home/user/Projects",
      location: "/srv/work",
      path: "/srv/work/Shop",
    },
  ])(
    "$platform: a name of 29 characters blocks Create; creating at $path selects the project",
    async ({ platform, placeholder, location, path }) => {
      vi.spyOn(navigator, "platform", "get").mockReturnValue(platform);
      const onClosed = vi.fn();
      render(<CreateProjectDialog onClosed={onClosed} />);
      const name = screen.getByPlaceholderText<HTMLInputElement>("My Web App");
      expect(name.maxLength).toBe(38);
      fireEvent.change(screen.getByPlaceholderText(placeholder), { target: { value: location } });
      fireEvent.change(name, { target: { value: "x".repeat(29) } });
      await screen.findByText("Name must be 28 characters or fewer");
      expect(
        screen.getByRole<HTMLButtonElement>("button", { name: "Create Project" }).disabled,
      ).toBe(true);

      fireEvent.change(name, { target: { value: " Shop " } });
      expect(screen.getByText(path)).toBeTruthy();
      await waitFor(() => expect(screen.queryByRole("alert")).toBeNull());
      const create = screen.getByRole<HTMLButtonElement>("button", { name: "Create Project" });
      await waitFor(() => expect(create.disabled).toBe(false));
      fireEvent.click(create);
      await waitFor(() => expect(onClosed).toHaveBeenCalled());
      const [project] = useProjectStore.getState().projectList;
      expect(project).toMatchObject({ name: "Shop", path });
      expect(useProjectStore.getState().selectedProjectId).toBe(project?.id);
    },
  );
});

describe("edit dialog", () => {
  it("renaming to another case of its own name shows no message and is saved", async () => {
    const [project] = await seed("App");
    const onClosed = vi.fn();
    render(<EditProjectDialog project={project as ProjectRecord} onClosed={onClosed} />);
    fireEvent.change(screen.getByPlaceholderText("My Web App"), { target: { value: "APP" } });
    await new Promise((resolve) => setTimeout(resolve, 350));
    expect(screen.queryByRole("alert")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Save Changes" }));
    await waitFor(() => expect(onClosed).toHaveBeenCalled());
    expect(useProjectStore.getState().projectList[0]?.name).toBe("APP");
  });
});

describe("delete dialog", () => {
  async function typeName(project: ProjectRecord) {
    fireEvent.click(screen.getByRole("button", { name: "Yes, I am sure" }));
    fireEvent.change(screen.getByPlaceholderText(project.name), {
      target: { value: ` ${project.name.toUpperCase()} ` },
    });
    fireEvent.click(screen.getByRole("button", { name: "Delete Project" }));
  }

  it.each([
    { outcome: "final_confirm", atOnce: false },
    { outcome: "deleted at once", atOnce: true },
  ])("ends deleted through $outcome and clears the selection", async ({ atOnce }) => {
    const [project] = await seed("Gone");
    if (!project) throw new Error("no project");
    useProjectStore.getState().setSelectedProject(project.id);
    await engine.control("/__sim/delete-at-once", { enabled: atOnce });
    const onClosed = vi.fn();
    render(<DeleteProjectDialog project={project} onClosed={onClosed} />);
    await typeName(project);
    if (!atOnce) {
      await screen.findByText("Confirm deletion one more time.");
      fireEvent.click(screen.getByRole("button", { name: "Delete Project" }));
    }
    await waitFor(() => expect(onClosed).toHaveBeenCalled());
    expect(useProjectStore.getState().selectedProjectId).toBeNull();
    expect(localStorage.getItem(SELECTED_PROJECT_KEY)).toBeNull();
    const list = (await (await realFetch(`${engine.url}/api/projects`)).json()) as unknown[];
    expect(list).toEqual([]);
  });

  it("a developed project asks for the e-mailed code; a pasted code is checked at once", async () => {
    const [project] = await seed("Built");
    if (!project) throw new Error("no project");
    await engine.control(`/__sim/projects/${project.id}/developed`, { developed: true });
    render(<DeleteProjectDialog project={project} onClosed={() => undefined} />);
    await typeName(project);
    await screen.findByText(/we have sent you a verification code to/);
    const boxes = screen.getAllByLabelText(/Code digit/) as HTMLInputElement[];
    const finish = () =>
      screen.getAllByRole<HTMLButtonElement>("button", { name: "Delete Project" })[0];

    fireEvent.paste(boxes[0] as HTMLInputElement, { clipboardData: { getData: () => "9-9-9-9" } });
    await waitFor(() => expect(document.querySelector(".delete-code.is-incorrect")).not.toBeNull());
    expect(finish()?.disabled).toBe(true);

    const { codes } = await engine.control<{ codes: Record<string, string> }>(
      "/__sim/delete-codes",
    );
    const code = codes[project.id] ?? "";
    await act(async () => {
      fireEvent.paste(boxes[0] as HTMLInputElement, {
        clipboardData: { getData: () => `${code.slice(0, 2)}-${code.slice(2)}` },
      });
    });
    await waitFor(() => expect(document.querySelector(".delete-code.is-correct")).not.toBeNull());
    expect(boxes.map((box) => box.value).join("")).toBe(code);
    expect(finish()?.disabled).toBe(false);
  });

  it("an answer naming neither deleted nor a known step stays on the typing screen", async () => {
    const project: ProjectRecord = { id: "p-x", name: "Odd" };
    vi.mocked(globalThis.fetch).mockResolvedValueOnce(
      new Response(JSON.stringify({ deleted: false, step: "later" }), { status: 200 }),
    );
    render(<DeleteProjectDialog project={project} onClosed={() => undefined} />);
    await typeName(project);
    await waitFor(() =>
      expect(
        screen.getByRole<HTMLButtonElement>("button", { name: "Delete Project" }).disabled,
      ).toBe(false),
    );
    expect(screen.getByPlaceholderText("Odd")).toBeTruthy();
  });
});
