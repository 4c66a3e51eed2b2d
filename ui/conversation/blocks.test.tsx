import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Block, Message, ShimmerStatusBlock, ThinkingBlock } from "./messageModel";
import { MessageRow } from "./MessageRow";
import { parseMessageBlocks } from "../engine/parseMessageBlocks";
import { useProjectStore } from "../platform/projectStore";
import { usePreferenceStore } from "../shell/preferenceStore";
import { useConversationStore } from "./conversationStore";
import { usePreviewStore } from "./previewStore";
import { useTerminalStore } from "../shell/terminalStore";
import type { ProjectRecord } from "../platform/api";
import { AgentStatusLine } from "./AgentStatusLine";
import { setAgentErrorReporter } from "./crashReport";

const sends = vi.hoisted(() => ({ sendRetryPlanning: vi.fn(), sendCancelImage: vi.fn() }));
vi.mock("../engine/engineLink", async (original) => ({
  ...(await original<typeof import("../engine/engineLink")>()),
  ...sends,
}));
const host = vi.hoisted(() => ({ invoke: vi.fn(() => Promise.resolve(null)) }));
vi.mock("../shell/host", async (original) => ({
  ...(await original<typeof import("../shell/host")>()),
  invoke: host.invoke,
}));

function renderBlocks(blocks: Block[], extra: Partial<Message> = {}) {
  const message: Message = { id: "m1", role: "assistant", blocks, createdAt: "", ...extra };
  return render(
    <MessageRow
      message={message}
      streaming={false}
      reveal={false}
      highlighted={false}
      onRevealDone={() => undefined}
    />,
  );
}

const tool = (fields: Partial<ShimmerStatusBlock>): ShimmerStatusBlock => ({
  type: "shimmer_status",
  toolCallId: "t1",
  toolName: "run_command",
  text: "Ran npm test",
  active: false,
  ...fields,
});

beforeEach(() => {
  useProjectStore.setState({ selectedProjectId: "p1" });
  usePreferenceStore.setState({ thinkingDisplay: "focused" });
});
afterEach(() => {
  vi.clearAllMocks();
  vi.useRealTimers();
});

describe("text blocks", () => {
  it("renders tables, strike-through, task lists and hard breaks", () => {
    const { container } = renderBlocks([
      {
        type: "text",
        content:
          "| a | b |\n|---|---|\n| 1 | 2 |\n\n~~gone~~\n\n- [x] done\n- [ ] open\n\nline one\nline two",
      },
    ]);
    expect(container.querySelector("table td")?.textContent).toBe("1");
    expect(container.querySelector("del")?.textContent).toBe("gone");
    expect(
      screen
        .getAllByRole<HTMLInputElement>("checkbox")
        .map((box) => [box.getAttribute("aria-label"), box.checked]),
    ).toEqual([
      ["done", true],
      ["open", false],
    ]);
    expect(container.querySelector("br")).toBeTruthy();
  });

  it("highlights code and keeps ':::' inside a fence as code", () => {
    const { container } = renderBlocks([
      { type: "text", content: "```ts\nconst a = 1;\n:::collapsed X\n:::\n```" },
    ]);
    expect(container.querySelector("pre code.hljs")).toBeTruthy();
    expect(container.querySelector("pre")?.textContent).toContain(":::collapsed X");
    expect(container.querySelector(".md-section")).toBeNull();
  });

  it("draws collapsible sections that toggle", () => {
    renderBlocks([{ type: "text", content: "Intro\n:::collapsed Build log\nhidden text\n:::" }]);
    const head = screen.getByRole("button", { name: /Build log/ });
    expect(head.getAttribute("aria-expanded")).toBe("false");
    expect(screen.queryByText("hidden text")).toBeNull();
    fireEvent.click(head);
    expect(screen.getByText("hidden text")).toBeTruthy();
  });

  it("opens links in the system browser", () => {
    renderBlocks([{ type: "text", content: "See [docs](https://example.com/docs)." }]);
    fireEvent.click(screen.getByRole("link", { name: "docs" }));
    expect(host.invoke).toHaveBeenCalledWith("open_in_browser", {
      url: "https://example.com/docs",
    });
  });

  it("opens Windows paths through open_path", () => {
    renderBlocks([
      { type: "text", content: "Saved to C:\\work\\app\\index.ts and `D:\\data\\x.json`" },
    ]);
    fireEvent.click(screen.getByTitle("Open C:\\work\\app\\index.ts"));
    fireEvent.click(screen.getByTitle("Open D:\\data\\x.json"));
    expect(host.invoke).toHaveBeenCalledWith("open_path", { path: "C:\\work\\app\\index.ts" });
    expect(host.invoke).toHaveBeenCalledWith("open_path", { path: "D:\\data\\x.json" });
  });

  it("draws a terminal fence with RUN and image fences from the project uploads", () => {
    const { container } = renderBlocks([
      {
        type: "text",
        content: '```terminal\nnpm start\n```\n\n```image\n"shots/a.png"\nb.txt\n```',
      },
    ]);
    expect(screen.getByText("Terminal")).toBeTruthy();
    const runCommand = vi.fn();
    useTerminalStore.setState({ runCommand });
    useProjectStore.setState({
      projectList: [{ id: "p1", name: "App", path: "/home/me/App" } as ProjectRecord],
    });
    fireEvent.click(screen.getByRole("button", { name: "RUN" }));
    expect(runCommand).toHaveBeenCalledWith("npm start", "/home/me/App");
    const img = container.querySelector(".md-media-rows img");
    expect(img?.getAttribute("src")).toBe("http://127.0.0.1:28990/api/projects/p1/uploads/a.png");
    expect((img as HTMLElement).style.height).toBe("250px");
    fireEvent.error(img as Element);
    expect(container.querySelector(".md-media-rows")).toBeNull();
    const pres = container.querySelectorAll("pre");
    expect(pres[pres.length - 1]?.textContent).toContain("shots/a.png");
  });
});

describe("thinking blocks", () => {
  const block = (live: boolean): ThinkingBlock => ({
    type: "thinking",
    live,
    startedAt: 0,
    durationMs: live ? undefined : 12_000,
    segments: [
      {
        model: "claude",
        round: 1,
        items: [
          { kind: "reasoning", chunks: ["Considering ", "options"] },
          {
            kind: "tool",
            callId: "c",
            label: "Read src/a.ts",
            active: live,
            toolName: "read_file",
          },
        ],
      },
    ],
  });

  it("is open while live with the present-tense tool head, closed when settled", () => {
    const { rerender } = renderBlocks([block(true)]);
    const head = screen.getByRole("button", { name: /Reading src\/a.ts/ });
    expect(head.getAttribute("aria-expanded")).toBe("true");
    expect(screen.getByText("Considering options")).toBeTruthy();
    rerender(
      <MessageRow
        message={{ id: "m1", role: "assistant", blocks: [block(false)], createdAt: "" }}
        streaming={false}
        reveal={false}
        highlighted={false}
        onRevealDone={() => undefined}
      />,
    );
    const settled = screen.getByRole("button", { name: /Thought for 12s/ });
    expect(settled.getAttribute("aria-expanded")).toBe("false");
  });

  it("stays as the user left it", () => {
    const { rerender } = renderBlocks([block(true)]);
    fireEvent.click(screen.getByRole("button", { name: /Reading/ }));
    expect(screen.queryByText("Considering options")).toBeNull();
    rerender(
      <MessageRow
        message={{ id: "m1", role: "assistant", blocks: [block(true)], createdAt: "" }}
        streaming={false}
        reveal={false}
        highlighted={false}
        onRevealDone={() => undefined}
      />,
    );
    expect(screen.queryByText("Considering options")).toBeNull();
  });

  it.each([
    ["minimal", 0, false],
    ["full", 1, true],
  ] as const)("in %s mode", (mode, segmentHeads, expandable) => {
    usePreferenceStore.setState({ thinkingDisplay: mode });
    const { container } = renderBlocks([block(true)]);
    expect(container.querySelectorAll(".thinking-segment-head")).toHaveLength(segmentHeads);
    expect(container.querySelector("button.thinking-head") !== null).toBe(expandable);
  });
});

describe("tool cards", () => {
  it("shows a spinner while active and splits verb and detail", () => {
    const { container } = renderBlocks([tool({ active: true, text: "Running npm test" })]);
    expect(screen.getByLabelText("Running")).toBeTruthy();
    expect(container.querySelector(".tool-verb")?.textContent).toBe("Running");
    expect(container.querySelector(".tool-detail")?.textContent?.trim()).toBe("npm test");
    expect(container.querySelector("button.tool-head")).toBeNull();
  });

  it("folds 51 bash lines to 35 with the hidden count, links addresses, and collapses by keyboard", () => {
    const stdout =
      Array.from({ length: 51 }, (_, i) => `out ${i + 1}`).join("\n") + "\nhttp://localhost:3000";
    const { container } = renderBlocks([
      tool({
        toolMeta: { kind: "bash", command: "npm test", stdout: stdout.replace(/\nhttp.*$/, "") },
      }),
      tool({
        toolCallId: "t2",
        toolMeta: { kind: "bash", command: "npm start", stdout: "ready on http://localhost:3000" },
      }),
    ]);
    expect(screen.getByText("$ npm test")).toBeTruthy();
    const pre = container.querySelector(".tool-pre")?.textContent ?? "";
    expect(pre.split("\n")).toHaveLength(36);
    expect(pre).toContain("... 16 lines hidden ...");
    expect(pre).toContain("out 30\n");
    expect(pre).not.toContain("out 31\n");
    expect(pre).toContain("out 47");
    fireEvent.click(screen.getByRole("link", { name: "http://localhost:3000" }));
    expect(host.invoke).toHaveBeenCalledWith("open_in_browser", { url: "http://localhost:3000/" });
    const head = container.querySelector("button.tool-head") as HTMLButtonElement;
    expect(head.getAttribute("aria-expanded")).toBe("true");
    fireEvent.click(head);
    expect(head.getAttribute("aria-expanded")).toBe("false");
  });

  it("draws edit hunks with the summary and the write preview toggle", () => {
    renderBlocks([
      tool({
        text: "Edited src/a.ts",
        toolMeta: {
          kind: "edit",
          added: 1,
          removed: 1,
          hunks: [
            {
              lines: [
                { type: "delete", text: "old" },
                { type: "add", text: "new" },
              ],
            },
            { lines: [{ type: "context", text: "ctx" }] },
          ],
        },
      }),
      tool({
        toolCallId: "t2",
        text: "Wrote b.ts",
        toolMeta: { kind: "write", lineCount: 7, preview: ["l1", "l2"] },
      }),
    ]);
    expect(screen.getByText("+1 -1 (Added 1 line, Removed 1 line)")).toBeTruthy();
    expect(screen.getByText("···")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: /Wrote b\.ts/ }));
    expect(screen.getByText(/Wrote 7 lines/)).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "▸ preview" }));
    expect(screen.getByText(/\.\.\. 5 more lines/)).toBeTruthy();
    expect(screen.getByRole("button", { name: "▾ hide" })).toBeTruthy();
  });

  it("shows sub-items, an interrupted sign and raw error output", () => {
    const { container } = renderBlocks([
      tool({
        interrupted: true,
        subItems: [
          { text: "one", status: "done" },
          { text: "two", status: "pending" },
        ],
      }),
      tool({ toolCallId: "t2", isError: true, output: "boom", outputIsError: true }),
    ]);
    expect(screen.getByLabelText("Interrupted")).toBeTruthy();
    expect(container.querySelector(".tool-subitems li.done")?.textContent).toContain("one");
    expect(container.querySelector(".tool-raw.error")?.textContent).toBe("boom");
  });

  it("follows an inactive last tool card of a streaming message with the loader", () => {
    render(
      <MessageRow
        message={{ id: "m1", role: "assistant", blocks: [tool({})], createdAt: "" }}
        streaming
        reveal
        highlighted={false}
        onRevealDone={() => undefined}
      />,
    );
    expect(screen.getByRole("status", { name: "Working" })).toBeTruthy();
  });
});

describe("other blocks", () => {
  it("draws diffs, a loading diff and the step banner for a batch", () => {
    const { container } = renderBlocks([
      {
        type: "step_summary",
        steps: [
          { step: 1, title: "a" },
          { step: 3, title: "c" },
        ],
        batch: true,
        milestone: 2,
      },
      { type: "diff", filename: "src/x.ts", hunks: [["+added", "-gone"]], added: 1, removed: 1 },
      { type: "diff", filename: "notes", hunks: [], loading: true },
    ]);
    expect(screen.getByText("Steps 1–3 built")).toBeTruthy();
    expect(screen.getByText("Milestone 2")).toBeTruthy();
    expect(container.querySelector(".hunk-add")?.textContent).toContain("added");
    expect(screen.getByLabelText("Loading diff")).toBeTruthy();
  });

  it("retries planning for the selected project", () => {
    renderBlocks([
      { type: "planner_error", error: "Planner failed", status: "error", source: "plan" },
    ]);
    expect(screen.getByText("Planner failed")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: /Retry/ }));
    expect(sends.sendRetryPlanning).toHaveBeenCalledWith("p1");
  });

  it("draws the wiki card expanded and collapses it", () => {
    const { container } = renderBlocks([
      { type: "norb_wiki", title: "Deploying", content: "**Deploy** steps", found: false },
    ]);
    expect(container.querySelector(".wiki-card.not-found")).toBeTruthy();
    expect(screen.getByText("Deploy")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: /NORB Wiki/ }));
    expect(screen.queryByText("Deploy")).toBeNull();
  });

  it("counts the image generation cancel window down and sends cancel", () => {
    vi.useFakeTimers();
    vi.setSystemTime(10_000);
    renderBlocks([
      {
        type: "image_gen",
        blockId: "g1",
        state: "pending",
        prompt: "a cat",
        cancelDeadlineMs: 12_000,
        images: [],
      },
    ]);
    expect(screen.getByText("2s")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(sends.sendCancelImage).toHaveBeenCalledWith("g1");
    act(() => {
      vi.advanceTimersByTime(2500);
    });
    expect(screen.queryByRole("button", { name: "Cancel" })).toBeNull();
    expect(screen.getByText("Generating…")).toBeTruthy();
  });

  it("leaves out generated images that cannot be loaded", () => {
    const { container } = renderBlocks([
      {
        type: "image_gen",
        blockId: "g2",
        state: "done",
        prompt: "two cats",
        images: [
          { index: 0, basename: "a.png" },
          { index: 1, basename: "b.png" },
        ],
      },
    ]);
    const images = () => [...container.querySelectorAll(".image-gen img")];
    expect(images()).toHaveLength(2);
    fireEvent.error(images()[0] as Element);
    expect(images().map((i) => i.getAttribute("alt"))).toEqual(["b.png"]);
    fireEvent.error(images()[0] as Element);
    expect(container.querySelector(".image-gen .md-media-rows")).toBeNull();
    expect(screen.getByText("two cats")).toBeTruthy();
  });

  it("opens images, videos and files in the preview", () => {
    renderBlocks([
      { type: "image", filename: "shot.png", path: "C:\\u\\shot.png", media_type: "image/png" },
      { type: "file", filename: "demo.mp4", path: "demo.mp4", media_type: "video/mp4" },
      { type: "file", filename: "spec.pdf", path: "spec.pdf", media_type: "application/pdf" },
    ]);
    fireEvent.click(screen.getByRole("button", { name: "Preview shot.png" }));
    expect(usePreviewStore.getState().target).toEqual({
      filename: "shot.png",
      url: "http://127.0.0.1:28990/api/projects/p1/uploads/shot.png",
      kind: "image",
    });
    fireEvent.click(screen.getByRole("button", { name: "Play demo.mp4" }));
    expect(usePreviewStore.getState().target?.kind).toBe("video");
    fireEvent.click(screen.getByRole("button", { name: /spec\.pdf/ }));
    expect(usePreviewStore.getState().target?.kind).toBe("file");
  });

  it("shows settings diffs without any secret value", () => {
    renderBlocks([
      {
        type: "secrets_diff",
        agent: "dev",
        diff: {
          adds: [
            {
              op: "add",
              key: "API_KEY",
              label: "API key",
              type: "text",
              secret: true,
              new_value: "sk-secret",
            },
          ],
        },
      },
    ]);
    expect(screen.getByText("API key")).toBeTruthy();
    expect(screen.getByText("••••••")).toBeTruthy();
    expect(screen.queryByText(/sk-secret/)).toBeNull();
  });
});

describe("stored blocks", () => {
  it.each([
    {
      what: "a file without a media type",
      block: { type: "file", filename: "notes.bin", path: "uploads/notes.bin" },
      shows: "notes.bin",
    },
    {
      what: "a wiki card whose content is a number",
      block: { type: "norb_wiki", title: "Deploys", content: 3 },
      shows: "Deploys",
    },
    {
      what: "a thinking segment whose label is an object",
      block: {
        type: "thinking",
        segments: [{ model: "m", round: 2, label: { a: 1 }, items: [] }],
      },
      shows: "round 2",
    },
    {
      what: "a diff line whose text is an object with its own toString",
      block: {
        type: "diff",
        filename: "a.ts",
        hunks: [
          {
            lines: [
              { type: "+", text: { toString: "x" } },
              { type: "+", text: "kept" },
            ],
          },
        ],
      },
      shows: "kept",
    },
    {
      what: "an image generation whose prompt is an object",
      block: { type: "image_gen", blockId: "g", state: "done", prompt: { a: 1 }, images: [] },
      shows: "",
    },
  ])("$what is drawn from what is well-formed in it", ({ block, shows }) => {
    useProjectStore.setState({ selectedProjectId: "p1" });
    usePreferenceStore.setState({ thinkingDisplay: "full" });
    const view = renderBlocks(parseMessageBlocks(JSON.stringify([block])));
    for (const head of view.container.querySelectorAll('button[aria-expanded="false"]')) {
      fireEvent.click(head);
    }
    expect(view.container.textContent).toContain(shows);
  });
});

describe("agent status line", () => {
  beforeEach(() => useConversationStore.getState().clear());

  it("counts the retry down and sends a report from the error dialog", async () => {
    vi.useFakeTimers();
    vi.setSystemTime(100_000);
    const reporter = vi.fn(() => Promise.resolve("sent" as const));
    setAgentErrorReporter(reporter);
    useConversationStore.getState().setAgentRetry({
      attempt: 2,
      maxRetries: 5,
      delayMs: 3000,
      error: "overloaded",
      detail: "x".repeat(100),
      at: 100_000,
    });
    render(<AgentStatusLine />);
    act(() => {
      vi.advanceTimersByTime(1);
    });
    expect(screen.getByText("Attempt 2/5")).toBeTruthy();
    expect(screen.getByText("(3s)")).toBeTruthy();
    expect(screen.getByText(`${"x".repeat(80)}…`)).toBeTruthy();
    act(() => {
      vi.advanceTimersByTime(1000);
    });
    expect(screen.getByText("(2s)")).toBeTruthy();
    fireEvent.click(screen.getByTitle("Click for the full error"));
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Send Report" }));
      await Promise.resolve();
    });
    expect(reporter).toHaveBeenCalledWith({
      kind: "agent_error",
      message: "overloaded",
      stack: "x".repeat(100),
    });
    expect(screen.getByText("Report sent ✓")).toBeTruthy();
    act(() => {
      vi.advanceTimersByTime(2000);
    });
    expect(screen.getByRole("button", { name: "Send Report" })).toBeTruthy();
    setAgentErrorReporter(null);
  });

  it("does not claim a report was sent when no reporter is available", async () => {
    useConversationStore.getState().setAgentStopped({ runId: "r", error: "stopped hard", at: 0 });
    render(<AgentStatusLine />);
    fireEvent.click(screen.getByTitle("Click for the full error"));
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Send Report" }));
      await Promise.resolve();
    });
    expect(screen.queryByText("Report sent ✓")).toBeNull();
    expect(screen.getByText("Report not sent")).toBeTruthy();
  });
});
