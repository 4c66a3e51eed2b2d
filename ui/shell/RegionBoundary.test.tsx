import { act, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useConversationStore } from "../conversation/conversationStore";
import type { Block, Message } from "../conversation/messageModel";
import { MessageList } from "../conversation/MessageList";
import {
  forgetSelectionForNextStart,
  SELECTED_PROJECT_KEY,
  useProjectStore,
} from "../platform/projectStore";
import { CrashBoundary } from "./CrashBoundary";
import { useDebugLogStore } from "./debugLogStore";
import { REGION_NOTE, RegionBoundary } from "./RegionBoundary";

const message = (id: string, blocks: Block[]): Message => ({
  id,
  role: "assistant",
  blocks,
  createdAt: `2026-01-01T00:00:0${id}Z`,
});
// A record no reader would let through: the views trust their input, so it fails to draw.
const broken = { type: "image_gen", blockId: "g", state: "done", images: null } as unknown as Block;

let errors: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  useConversationStore.getState().clear();
  useDebugLogStore.getState().clear();
  useProjectStore.setState({ selectedProjectId: "p1" });
  errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
});
afterEach(() => errors.mockRestore());

const regionLogs = () =>
  errors.mock.calls.filter((call: unknown[]) => String(call[0]).endsWith(REGION_NOTE));

describe("a part that cannot be drawn", () => {
  it("costs its block only, logs once with its area and goes to the debug log", () => {
    useConversationStore
      .getState()
      .setMessages([
        message("1", [{ type: "text", content: "before" }, broken]),
        message("2", [{ type: "text", content: "after" }]),
      ]);
    const view = render(<MessageList />);
    expect(view.container.querySelectorAll(".region-note")).toHaveLength(1);
    expect(view.container.textContent).toContain("before");
    expect(view.container.textContent).toContain("after");
    act(() =>
      useConversationStore
        .getState()
        .setMessages([
          ...useConversationStore.getState().messages,
          message("3", [{ type: "text", content: "later" }]),
        ]),
    );
    expect(view.container.textContent).toContain("later");
    expect(regionLogs().map((call: unknown[]) => call[0])).toEqual([`[chat] ${REGION_NOTE}`]);
    const entries = useDebugLogStore.getState().entries.filter((e) => e.level === "error");
    expect(entries.map((e) => e.context)).toEqual(["chat"]);
  });

  it("tries again when its record changes", () => {
    function Shown({ text }: { text: unknown }) {
      if (typeof text !== "string") throw new Error("not a text");
      return <span>{text}</span>;
    }
    function Region({ text }: { text: unknown }) {
      return (
        <RegionBoundary area="tab" retryKey={text}>
          <Shown text={text} />
        </RegionBoundary>
      );
    }
    const view = render(<Region text={3} />);
    expect(screen.getByRole("note").textContent).toBe(REGION_NOTE);
    view.rerender(<Region text="fine" />);
    expect(screen.queryByRole("note")).toBeNull();
    expect(screen.getByText("fine")).toBeTruthy();
  });
});

describe("a fault outside every region", () => {
  it("shows the crash screen, and the next start opens no project", () => {
    localStorage.setItem(SELECTED_PROJECT_KEY, "p1");
    function Broken(): never {
      throw new Error("outside");
    }
    render(
      <CrashBoundary onCrash={forgetSelectionForNextStart}>
        <Broken />
      </CrashBoundary>,
    );
    expect(screen.getByText("NORB hit a problem")).toBeTruthy();
    expect(localStorage.getItem(SELECTED_PROJECT_KEY)).toBeNull();
  });
});
