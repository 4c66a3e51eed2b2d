import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, onTestFinished, vi } from "vitest";
import { useConversationStore } from "./conversationStore";
import { useFindStore } from "./findStore";
import { useProjectStore } from "../platform/projectStore";
import type { Message } from "./messageModel";
import { MessageList } from "./MessageList";
import { jumpToResult } from "./findActions";
import { offerOlderPage } from "./olderPages";

const sends = vi.hoisted(() => ({
  sendLoadMoreMessages: vi.fn(),
  sendLoadCompactSegment: vi.fn(),
}));
vi.mock("../engine/engineLink", async (original) => ({
  ...(await original<typeof import("../engine/engineLink")>()),
  ...sends,
}));

const text = (id: string, content: string, role: Message["role"] = "assistant"): Message => ({
  id,
  role,
  blocks: [{ type: "text", content }],
  createdAt: `2026-01-01T00:00:${id.padStart(2, "0")}Z`,
});

const many = (n: number) =>
  Array.from({ length: n }, (_, i) => text(String(i + 1), `message ${i + 1}`));

beforeEach(() => {
  useConversationStore.getState().clear();
  useProjectStore.setState({ selectedProjectId: "p1" });
});
afterEach(() => {
  vi.clearAllMocks();
  vi.useRealTimers();
});

describe("MessageList", () => {
  it("shows the empty state, or skeletons while the project loads", () => {
    const { container } = render(<MessageList />);
    expect(screen.getByText("Send a message to get started.")).toBeTruthy();
    act(() => useConversationStore.getState().setInitialLoading(true));
    expect(screen.queryByText("Send a message to get started.")).toBeNull();
    expect(container.querySelectorAll(".skeleton-row")).toHaveLength(8);
  });

  it("draws headers, the one-line worked_for row and a normal row for a mixed message", () => {
    useConversationStore.getState().setMessages([
      text("1", "hi", "user"),
      { ...text("2", "note"), role: "system" },
      { ...text("3", "done"), agent: "dev" },
      {
        id: "4",
        role: "assistant",
        blocks: [{ type: "worked_for", label: "Main", ms: 65_000 }],
        createdAt: "",
      },
      {
        id: "5",
        role: "user",
        blocks: [
          { type: "worked_for", label: "Main", ms: 1000 },
          { type: "text", content: "also here" },
        ],
        createdAt: "",
      },
    ]);
    render(<MessageList />);
    expect(screen.getAllByText("YOU")).toHaveLength(2);
    expect(screen.getByText("SYSTEM")).toBeTruthy();
    expect(screen.getByText("DEV AGENT")).toBeTruthy();
    expect(screen.getByText("Main worked for 1m 5s")).toBeTruthy();
    expect(screen.getByText("also here")).toBeTruthy();
  });

  it("marks reverted, step-summary and find-hit rows", () => {
    useConversationStore.getState().setMessages([
      { ...text("1", "old"), revertedTimeline: true },
      {
        id: "2",
        role: "assistant",
        createdAt: "",
        blocks: [{ type: "step_summary", steps: [{ step: 2, title: "Auth" }], batch: false }],
      },
      text("3", "found"),
    ]);
    useFindStore.setState({ highlightId: "3" });
    const { container } = render(<MessageList />);
    expect(container.querySelector('[data-message-id="1"]')?.classList.contains("reverted")).toBe(
      true,
    );
    expect(
      container.querySelector('[data-message-id="2"]')?.classList.contains("step-summary-row"),
    ).toBe(true);
    expect(container.querySelector('[data-message-id="3"]')?.classList.contains("find-hit")).toBe(
      true,
    );
    expect(screen.getByText("Step 2 built")).toBeTruthy();
    useFindStore.setState({ highlightId: null });
  });

  it("keeps the last 30 of 46 messages when scrolled at the bottom and shows the sentinel", () => {
    useConversationStore.getState().setMessages(many(46));
    render(<MessageList />);
    expect(screen.queryByTestId("paging-sentinel")).toBeNull();
    act(() => {
      fireEvent.scroll(screen.getByTestId("message-list"));
    });
    const state = useConversationStore.getState();
    expect(state.messages).toHaveLength(30);
    expect(state.messages[0]?.id).toBe("17");
    expect(state.hasMoreMessages).toBe(true);
    expect(screen.getByTestId("paging-sentinel")).toBeTruthy();
    expect(screen.queryByText("message 16")).toBeNull();
  });

  it("leaves 45 messages alone", () => {
    useConversationStore.getState().setMessages(many(45));
    render(<MessageList />);
    act(() => {
      fireEvent.scroll(screen.getByTestId("message-list"));
    });
    expect(useConversationStore.getState().messages).toHaveLength(45);
  });

  it("asks for older messages once when the sentinel is near", () => {
    const store = useConversationStore.getState();
    store.setMessages(many(3));
    store.setHasMoreMessages(true);
    render(<MessageList />);
    const list = screen.getByTestId("message-list");
    act(() => {
      fireEvent.scroll(list);
      fireEvent.scroll(list);
    });
    expect(sends.sendLoadMoreMessages).toHaveBeenCalledTimes(1);
    expect(sends.sendLoadMoreMessages).toHaveBeenCalledWith("p1", "1", "2026-01-01T00:00:01Z");
    expect(useConversationStore.getState().loadingMoreMessages).toBe(true);
    expect(screen.queryByTestId("paging-sentinel")).toBeNull();
  });

  it("draws a long snapshot from its newest rows, then older held rows a step at a time", () => {
    render(<MessageList />);
    act(() => useConversationStore.getState().setMessages(many(30)));
    const list = screen.getByTestId("message-list");
    const drawn = () =>
      [...list.querySelectorAll("[data-message-id]")].map((r) => r.getAttribute("data-message-id"));
    expect(drawn()).toEqual(Array.from({ length: 12 }, (_, i) => String(19 + i)));
    expect(screen.getByTestId("paging-sentinel")).toBeTruthy();

    // Scrolled up, away from the bottom: the sentinel draws held rows without asking the Engine.
    Object.defineProperty(list, "scrollHeight", { configurable: true, value: 5000 });
    Object.defineProperty(list, "clientHeight", { configurable: true, value: 500 });
    act(() => {
      fireEvent.scroll(list);
    });
    expect(drawn()[0]).toBe("7");
    act(() => {
      fireEvent.scroll(list);
    });
    expect(drawn()).toHaveLength(30);
    expect(screen.queryByTestId("paging-sentinel")).toBeNull();
    expect(sends.sendLoadMoreMessages).not.toHaveBeenCalled();
    expect(useConversationStore.getState().messages).toHaveLength(30);
  });

  it("draws the rows around a find hit far from the drawn ones, and the rest as the reader nears them", () => {
    render(<MessageList />);
    act(() => useConversationStore.getState().setMessages(many(30)));
    const list = screen.getByTestId("message-list");
    const drawn = () =>
      [...list.querySelectorAll("[data-message-id]")].map((r) => r.getAttribute("data-message-id"));
    const scrolledTo: string[] = [];
    Element.prototype.scrollIntoView = function (this: Element) {
      scrolledTo.push(this.getAttribute("data-message-id") ?? "");
    };
    onTestFinished(() => {
      delete (Element.prototype as Partial<Element>).scrollIntoView;
      useFindStore.setState({ highlightId: null });
    });
    // Next to the drawn rows: they reach up to it.
    act(() => useFindStore.setState({ highlightId: "10" }));
    expect(drawn()).toEqual(Array.from({ length: 30 }, (_, i) => String(1 + i)));
    expect(scrolledTo).toEqual(["10"]);
    act(() => useFindStore.setState({ highlightId: null }));

    // Further off, after many older rows came at once: only the rows around the hit.
    const older = Array.from({ length: 300 }, (_, i) => text(`old${i}`, `old ${i}`));
    act(() => useConversationStore.getState().prependMessages(older));
    expect(drawn()[0]).toBe("1");
    expect(screen.getByTestId("paging-sentinel")).toBeTruthy();
    act(() => useFindStore.setState({ highlightId: "old100" }));
    expect(drawn()).toEqual(Array.from({ length: 25 }, (_, i) => `old${88 + i}`));
    expect(scrolledTo).toEqual(["10", "old100"]);
    expect(screen.getByTestId("drawing-sentinel")).toBeTruthy();

    // Scrolling down draws the next rows below, and keeps every held message meanwhile.
    Object.defineProperty(list, "scrollHeight", { configurable: true, value: 5000 });
    Object.defineProperty(list, "clientHeight", { configurable: true, value: 500 });
    act(() => useFindStore.setState({ highlightId: null }));
    list.scrollTop = 4500;
    act(() => {
      fireEvent.scroll(list);
    });
    expect(drawn().at(-1)).toBe("old124");
    expect(drawn()).not.toContain("1");
    // The bottom of those rows is not the end of the chat: the view is not pulled on down.
    expect(list.scrollTop).toBe(4500);
    expect(useConversationStore.getState().messages).toHaveLength(330);

    // Writing from there brings the reader back to the end, and keep-tail pages the rest out.
    act(() => useConversationStore.getState().addMessage(text("mine", "from far back", "user")));
    expect(drawn().at(-1)).toBe("mine");
    expect(drawn()).toHaveLength(12);
    expect(screen.queryByTestId("drawing-sentinel")).toBeNull();
    expect(list.scrollTop).toBe(5000);
    act(() => {
      fireEvent.scroll(list);
    });
    expect(useConversationStore.getState().messages).toHaveLength(30);

    // The same hit again, drawn around afresh: brought into view again.
    act(() => useConversationStore.getState().prependMessages(older));
    act(() => useFindStore.setState({ highlightId: "old100" }));
    expect(scrolledTo).toEqual(["10", "old100", "old100"]);
  });

  it("shows the newest checkpoint and loads its segment on Show", () => {
    const store = useConversationStore.getState();
    store.setCompacts([
      { id: "c1", covers_count: 1 },
      { id: "c2", parent_id: "c1", covers_count: 12 },
    ]);
    store.setMessages(many(2));
    render(<MessageList />);
    expect(screen.getByText("Chat compacted · 12 messages · checkpoint 2")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Show" }));
    expect(sends.sendLoadCompactSegment).toHaveBeenCalledWith("p1", "c2");
    expect(useConversationStore.getState().loadingSegments.c2).toBe(true);
    expect(screen.getByText("Chat compacted · 1 message · checkpoint 1")).toBeTruthy();
    act(() =>
      useConversationStore.getState().setCompactSegment("c2", [text("s1", "from the segment")]),
    );
    expect(screen.getByText("from the segment")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Hide" })).toBeTruthy();
  });

  it("reveals a streamed reply over reveal ticks and forgets it when done", () => {
    vi.useFakeTimers();
    const store = useConversationStore.getState();
    store.startStreaming("s", "main");
    render(<MessageList />);
    const words = Array.from({ length: 100 }, (_, i) => `w${i}`).join(" ");
    act(() => useConversationStore.getState().addToken("s", words));
    expect(screen.getByRole("status", { name: "Working" })).toBeTruthy();
    act(() => {
      vi.advanceTimersByTime(120);
    });
    const shown = screen.getByTestId("message-list").textContent ?? "";
    expect(shown).toContain("w0");
    expect(shown).not.toContain("w99");
    act(() => useConversationStore.getState().stopStreaming());
    act(() => {
      vi.advanceTimersByTime(2000);
    });
    expect(screen.getByTestId("message-list").textContent).toContain("w99");
  });

  it("reveals tokens that arrive one by one and keeps the drawn paragraphs when it ends", () => {
    vi.useFakeTimers();
    useConversationStore.getState().startStreaming("s", "main");
    render(<MessageList />);
    act(() => useConversationStore.getState().addToken("s", "First paragraph.\n\n"));
    // Later tokens only lengthen the text: the reveal has to find them in the store.
    for (let i = 0; i < 40; i += 1) {
      act(() => useConversationStore.getState().addToken("s", `t${i} `));
    }
    act(() => {
      vi.advanceTimersByTime(1000);
    });
    const list = screen.getByTestId("message-list");
    expect(list.textContent).toContain("t38");
    const first = screen.getByText("First paragraph.");
    act(() => useConversationStore.getState().stopStreaming());
    act(() => {
      vi.advanceTimersByTime(2000);
    });
    expect(list.textContent).toContain("t39");
    expect(list.querySelector(".md-fade-word")).toBeNull();
    // Drawn once: a long reply's paragraphs are not built again when the reveal ends.
    expect(first.isConnected).toBe(true);
  });

  it("announces a streamed reply once it has settled, not as it grows", () => {
    vi.useFakeTimers();
    useConversationStore.getState().startStreaming("s", "main");
    render(<MessageList />);
    const log = screen.getByRole("log", { name: "Messages" });
    const announced = () => screen.getByTestId("reply-announcement").textContent;
    // The log's own changes are not read out as they happen.
    expect(log.getAttribute("aria-live")).toBe("off");
    act(() => useConversationStore.getState().addToken("s", "The plan has three steps."));
    act(() => {
      vi.advanceTimersByTime(500);
    });
    act(() => useConversationStore.getState().addToken("s", "\n\nStep one is the data model."));
    act(() => {
      vi.advanceTimersByTime(500);
    });
    expect(announced()).toBe("");
    act(() => useConversationStore.getState().stopStreaming());
    act(() => {
      vi.advanceTimersByTime(2000);
    });
    expect(announced()).toBe("The plan has three steps. Step one is the data model.");
    expect(screen.getByTestId("reply-announcement").getAttribute("role")).toBe("status");
  });

  it("opens a context menu with Select All, and Copy only with a selection", () => {
    useConversationStore.getState().setMessages([text("1", "copy me")]);
    render(<MessageList />);
    fireEvent.contextMenu(screen.getByText("copy me"));
    expect(screen.getByRole("menuitem", { name: "Select All" })).toBeTruthy();
    expect(screen.queryByRole("menuitem", { name: "Copy" })).toBeNull();
    fireEvent.click(screen.getByRole("menuitem", { name: "Select All" }));
    expect(window.getSelection()?.toString()).toContain("copy me");
    fireEvent.contextMenu(screen.getByText("copy me"));
    expect(screen.getByRole("menuitem", { name: "Copy" })).toBeTruthy();
  });

  it("a jump from the bottom to an older hit keeps the hit loaded and in view", async () => {
    const store = useConversationStore.getState();
    const older = many(80).slice(0, 40);
    store.setMessages(many(80).slice(40));
    store.setHasMoreMessages(true);
    render(<MessageList />);
    const list = screen.getByTestId("message-list");
    Object.defineProperty(list, "scrollHeight", { configurable: true, value: 5000 });
    Object.defineProperty(list, "clientHeight", { configurable: true, value: 500 });
    list.scrollTop = 4500;
    // Brings the row into view the way the browser would: the scroll event comes later.
    const scrolledTo: string[] = [];
    Element.prototype.scrollIntoView = function (this: Element) {
      scrolledTo.push(this.getAttribute("data-message-id") ?? "");
      list.scrollTop = 1200;
    };
    onTestFinished(() => {
      delete (Element.prototype as Partial<Element>).scrollIntoView;
      useFindStore.getState().closeFind();
    });
    useFindStore.setState({
      open: true,
      query: "message 5",
      results: [{ id: "5", role: "assistant", snippet: "message 5" }],
    });

    let jump: Promise<void> = Promise.resolve();
    await act(async () => {
      jump = jumpToResult(0);
    });
    expect(sends.sendLoadMoreMessages).toHaveBeenCalledWith("p1", "41", expect.any(String), 2000);
    act(() => {
      offerOlderPage("main", { messages: older, hasMore: false });
    });
    await act(() => jump);

    expect(scrolledTo).toEqual(["5"]);
    expect(useFindStore.getState().highlightId).toBe("5");
    // Rendering the highlight does not pull the view back to the bottom.
    expect(list.scrollTop).toBe(1200);
    // Scroll events that follow, even one that still reads the old bottom place, drop nothing.
    act(() => {
      fireEvent.scroll(list);
      list.scrollTop = 4500;
      fireEvent.scroll(list);
    });
    expect(useConversationStore.getState().messages).toHaveLength(80);
    expect(list.querySelector('[data-message-id="5"]')?.textContent).toContain("message 5");
  });
});
