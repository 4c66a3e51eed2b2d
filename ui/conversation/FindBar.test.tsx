import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { dispatch } from "../engine/dispatcher";
import { setCurrentSocket } from "../engine/socket";
import { recordingSocket, resetEngineState } from "../engine/testSupport";
import { useProjectStore } from "../platform/projectStore";
import { useConversationStore } from "./conversationStore";
import { FindBar } from "./FindBar";
import { useFindStore } from "./findStore";
import type { Message } from "./messageModel";

let frames: Array<{ type: string; data?: Record<string, unknown> }>;

const message = (id: string): Message => ({
  id,
  role: "user",
  blocks: [{ type: "text", content: id }],
  createdAt: `2026-01-01T00:00:0${id.length}Z`,
});

function results(query: string, ids: string[]) {
  dispatch({
    type: "message_search_results",
    data: {
      query,
      scope: "main",
      results: ids.map((id) => ({ id, role: "assistant", agent: "main", snippet: `a ${query} b` })),
    },
  });
}

const status = () => screen.getByRole("status").textContent;
const input = () => screen.getByRole("textbox", { name: "Find in conversation" });

beforeEach(() => {
  vi.useFakeTimers();
  resetEngineState();
  frames = [];
  setCurrentSocket(recordingSocket(frames));
  useProjectStore.setState({ selectedProjectId: "p1" });
  useConversationStore.getState().setMessages([message("m1"), message("m22")]);
  useFindStore.getState().openFind("main");
});

afterEach(() => {
  setCurrentSocket(null);
  vi.useRealTimers();
});

describe("FindBar", () => {
  it("searches 180 ms after typing stops and drops answers to older queries", async () => {
    render(<FindBar />);
    expect(document.activeElement).toBe(input());
    fireEvent.change(input(), { target: { value: "ca" } });
    act(() => vi.advanceTimersByTime(100));
    fireEvent.change(input(), { target: { value: "cat " } });
    act(() => vi.advanceTimersByTime(179));
    expect(frames).toEqual([]);
    act(() => vi.advanceTimersByTime(1));
    expect(frames).toEqual([{ type: "search_messages", data: { query: "cat", scope: "main" } }]);
    expect(status()).toBe("Searching…");

    act(() => results("ca", ["m1"]));
    expect(status()).toBe("Searching…");
    await act(async () => results("cat", []));
    expect(status()).toBe("No matches");
  });

  it("Enter and Shift+Enter cycle through the hits and highlight each for 2200 ms", async () => {
    render(<FindBar />);
    fireEvent.change(input(), { target: { value: "cat" } });
    act(() => vi.advanceTimersByTime(180));
    await act(async () => results("cat", ["m1", "m22"]));
    expect(status()).toBe("1 of 2");
    expect(useFindStore.getState().highlightId).toBe("m1");
    expect(screen.getAllByText("cat")[0]?.tagName).toBe("MARK");

    await act(async () => fireEvent.keyDown(input(), { key: "Enter" }));
    expect(status()).toBe("2 of 2");
    await act(async () => fireEvent.keyDown(input(), { key: "Enter" }));
    expect(status()).toBe("1 of 2");
    await act(async () => fireEvent.keyDown(input(), { key: "Enter", shiftKey: true }));
    expect(status()).toBe("2 of 2");
    expect(useFindStore.getState().highlightId).toBe("m22");
    act(() => vi.advanceTimersByTime(2199));
    expect(useFindStore.getState().highlightId).toBe("m22");
    act(() => vi.advanceTimersByTime(1));
    expect(useFindStore.getState().highlightId).toBeNull();
  });

  it("pages older messages in until the hit is loaded, then centres it", async () => {
    useConversationStore.getState().setHasMoreMessages(true);
    const scrollIntoView = vi.fn();
    render(
      <>
        <div
          data-message-id="ancient"
          ref={(el) => {
            if (el) el.scrollIntoView = scrollIntoView;
          }}
        />
        <FindBar />
      </>,
    );
    fireEvent.change(input(), { target: { value: "old" } });
    act(() => vi.advanceTimersByTime(180));
    await act(async () => results("old", ["ancient"]));
    expect(status()).toBe("Loading…");
    const asked = {
      type: "load_more_messages",
      data: {
        project_id: "p1",
        before_id: "m1",
        before_created_at: "2026-01-01T00:00:02Z",
        limit: 2000,
      },
    };
    expect(frames.at(-1)).toEqual(asked);
    // No answer to the large page: after the 4000 ms wait the ordinary size is asked for.
    await act(async () => vi.advanceTimersByTime(4000));
    expect(frames.filter((f) => f.type === "load_more_messages")).toHaveLength(2);
    expect(frames.at(-1)).toEqual({ ...asked, data: { ...asked.data, limit: 200 } });
    // The page is taken as it arrives, without the list's page delay, and put in front.
    await act(async () =>
      dispatch({
        type: "more_messages",
        data: {
          messages: [
            { id: "ancient", role: "user", content: "ancient", created_at: "2026-01-01T00:00:01Z" },
          ],
          has_more: false,
        },
      }),
    );
    expect(status()).toBe("1 of 1");
    expect(useConversationStore.getState().messages.map((m) => m.id)).toEqual([
      "ancient",
      "m1",
      "m22",
    ]);
    expect(useConversationStore.getState()).toMatchObject({
      hasMoreMessages: false,
      loadingMoreMessages: false,
    });
    expect(useFindStore.getState().highlightId).toBe("ancient");
    expect(scrollIntoView).toHaveBeenCalledWith({ block: "center", behavior: "smooth" });
  });

  it("Escape closes the bar and clears the search", () => {
    render(<FindBar />);
    fireEvent.change(input(), { target: { value: "cat" } });
    fireEvent.keyDown(input(), { key: "Escape" });
    expect(useFindStore.getState()).toMatchObject({ open: false, query: "", results: [] });
    act(() => vi.advanceTimersByTime(500));
    expect(frames).toEqual([]);
  });
});
