import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { useDevSummaryStore, type ChangedFile } from "../devSummaryStore";
import { ChangeSummary } from "./ChangeSummary";
import { FilePreviewModal } from "./FilePreviewModal";
import { HIGHLIGHT_MAX_CHARS } from "./previewText";
import { agentsText, groupByFolder, kindIcons } from "./summaryLine";
import { fileIconFor } from "./fileKind";

const sendDevFileReadRequest = vi.hoisted(() => vi.fn());
vi.mock("../../engine/outbound", () => ({ sendDevFileReadRequest }));

const initial = useDevSummaryStore.getState();
const file = (path: string, change: Partial<ChangedFile> = {}): ChangedFile => ({
  path,
  name: path.split("/").pop() ?? path,
  ext: "",
  added: 0,
  removed: 0,
  status: "modified",
  agent: "dev",
  ...change,
});

afterEach(() => {
  vi.clearAllMocks();
  useDevSummaryStore.setState(initial, true);
});

describe("the summary's words", () => {
  it("counts icon kinds, names agents and groups folders", () => {
    const files = ["a.ts", "b.ts", "c.css", "d.json", "e.md", "f.png"].map((p) => file(`src/${p}`));
    expect(kindIcons(files, fileIconFor)).toMatchObject({ more: 2 });
    expect(kindIcons(files, fileIconFor).shown.map((f) => f.name)).toEqual([
      "a.ts",
      "c.css",
      "d.json",
    ]);
    expect(agentsText(["dev"])).toEqual({ names: "Dev Agent", more: 0 });
    expect(agentsText(["dev", "main", "planner", "x", "y"])).toEqual({
      names: "Dev Agent, Main Agent, Planner Agent",
      more: 2,
    });
    const groups = groupByFolder([file("src/a.ts"), file("README.md"), file("src/b.ts")]);
    expect(groups.map((g) => [g.folder, g.files.length])).toEqual([
      ["src", 2],
      ["(root)", 1],
    ]);
  });
});

describe("the change summary", () => {
  it("draws the line, opens the list and asks for a clicked file", () => {
    useDevSummaryStore.setState({
      visible: true,
      agents: ["dev", "main"],
      files: [
        file("src/app.ts", { added: 12, status: "added" }),
        file("src/old.ts", { removed: 4, status: "deleted" }),
        file("README.md", { added: 3, removed: 1, agent: "main" }),
      ],
    });
    render(<ChangeSummary />);
    // Readers hear what the line shows, led by what it is.
    const line = screen.getByRole("button", { name: /^Changed files:/ });
    // The file-kind glyphs are icon-font characters hidden from readers: leave them out.
    expect(line.textContent?.replace(/[\uE000-\uF8FF]/g, "")).toBe(
      "Changed files: +15−5Dev Agent, Main Agent+1 file−1 file",
    );
    expect(screen.queryByText("src/")).toBeNull();

    fireEvent.click(line);
    expect(screen.getByText("src/")).toBeTruthy();
    expect(screen.getByText("(root)/")).toBeTruthy();
    expect(screen.getByText("new")).toBeTruthy();
    expect(screen.getByText("del")).toBeTruthy();
    const readme = screen.getByTitle("README.md — click to preview");
    expect(readme.textContent).toContain("Main Agent");
    fireEvent.click(readme);
    fireEvent.click(screen.getByTitle("src/app.ts — click to preview"));
    expect(sendDevFileReadRequest.mock.calls).toEqual([["README.md"]]);
    expect(screen.getByLabelText("Loading")).toBeTruthy();

    act(() => useDevSummaryStore.getState().receiveFileRead("README.md", "# Title\n\ntext"));
    const dialog = screen.getByRole("dialog", { name: "README.md" });
    expect(dialog.textContent).toContain("Markdown");
    expect(dialog.querySelector(".hljs-section")?.textContent).toBe("# Title");
    fireEvent.keyDown(window, { key: "Escape" });
    expect(useDevSummaryStore.getState().preview).toBeNull();
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("shows nothing until a session or a stored summary makes it visible", () => {
    const { container } = render(<ChangeSummary />);
    expect(container.innerHTML).toBe("");
  });
});

describe("the file preview", () => {
  it.each([
    { name: "code", content: "const x = 1;", highlighted: true, note: null },
    {
      name: "a long file",
      content: "x".repeat(HIGHLIGHT_MAX_CHARS + 1),
      highlighted: false,
      note: "too long to highlight",
    },
    {
      name: "a file the preview cut",
      content: "const x = 1;",
      truncated: true,
      highlighted: true,
      note: "Only the first 1,000,000 characters are shown.",
    },
    {
      name: "a file the Engine cut",
      content: "const x = 1;",
      truncated: true,
      shownPart: "the first 512 KB",
      highlighted: true,
      note: "Only the first 512 KB are shown.",
    },
  ])("$name", ({ content, truncated, shownPart, highlighted, note }) => {
    render(
      <FilePreviewModal
        file={{ filename: "a.ts", kind: "file", content, truncated, shownPart }}
        onClose={() => undefined}
      />,
    );
    const dialog = screen.getByRole("dialog", { name: "a.ts" });
    expect(dialog.querySelector(".hljs-keyword") !== null).toBe(highlighted);
    const shown = dialog.querySelector("[role=note]")?.textContent ?? null;
    if (note) expect(shown).toContain(note);
    else expect(shown).toBeNull();
  });

  it("loads a file from its address and says when it cannot", async () => {
    const fetch = vi
      .spyOn(globalThis, "fetch")
      .mockResolvedValueOnce(new Response("plain words"))
      .mockResolvedValueOnce(new Response("", { status: 404 }));
    const { rerender } = render(
      <FilePreviewModal
        file={{ filename: "notes.txt", kind: "file", url: "http://x/notes.txt" }}
        onClose={() => undefined}
      />,
    );
    expect(screen.getByText("Loading...")).toBeTruthy();
    expect(await screen.findByText("plain words")).toBeTruthy();
    rerender(
      <FilePreviewModal
        file={{ filename: "gone.txt", kind: "file", url: "http://x/gone.txt" }}
        onClose={() => undefined}
      />,
    );
    expect(await screen.findByText("[Could not load file]")).toBeTruthy();
    fetch.mockRestore();
  });
});
