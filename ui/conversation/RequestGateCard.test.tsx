import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { dispatch } from "../engine/dispatcher";
import { setCurrentSocket } from "../engine/socket";
import { recordingSocket, resetEngineState } from "../engine/testSupport";
import { ChatInput } from "./ChatInput";
import { useConversationStore } from "./conversationStore";
import type { RequestGateBlock } from "./messageModel";
import { RequestGateCard } from "./RequestGateCard";

let frames: unknown[];

/** The gate as the message list shows it: the block from the store, kept current. */
function GateFromStore() {
  const block = useConversationStore((s) =>
    s.messages.flatMap((m) => m.blocks).find((b) => b.type === "request_gate"),
  ) as RequestGateBlock | undefined;
  return block ? <RequestGateCard block={block} /> : null;
}

beforeEach(() => {
  resetEngineState();
  frames = [];
  setCurrentSocket(recordingSocket(frames));
  useConversationStore.getState().startStreaming("reply", "main");
});

afterEach(() => setCurrentSocket(null));

describe("request gate", () => {
  it.each([
    {
      name: "accepted",
      button: "Start Building",
      accepted: true,
      badge: "Approved — Building your app",
      locked: true,
    },
    { name: "declined", button: "Not Yet", accepted: false, badge: "Declined", locked: false },
  ])(
    "$name: sends exactly one answer and shows the outcome",
    ({ button, accepted, badge, locked }) => {
      render(
        <>
          <GateFromStore />
          <ChatInput />
        </>,
      );
      act(() =>
        dispatch({
          type: "request_gate",
          agent: "main",
          data: { request_id: "req-7", request_type: "start_development", display_data: {} },
        }),
      );
      const input = screen.getByRole("textbox", { name: "Message" });
      expect(input.getAttribute("placeholder")).toBe("Waiting for response...");
      expect(screen.getByRole("heading", { name: "Build Your App" })).toBeTruthy();
      expect(screen.getByText("Next up: writing the code")).toBeTruthy();

      // A double click, then the other button at once: the first answer stands alone.
      fireEvent.click(screen.getByRole("button", { name: button }));
      fireEvent.click(screen.getByRole("button", { name: button }));
      fireEvent.click(
        screen.getByRole("button", { name: accepted ? "Not Yet" : "Start Building" }),
      );
      expect(frames).toEqual([
        { type: "request_response", data: { request_id: "req-7", accepted } },
      ]);
      expect(document.activeElement).toBe(input);

      act(() => dispatch({ type: "request_resolved", data: { request_id: "req-7", accepted } }));
      expect(screen.getByRole("status").textContent).toBe(badge);
      expect(screen.queryByRole("button", { name: button })).toBeNull();
      expect(useConversationStore.getState().inputDisabled).toBe(locked);
    },
  );

  it("lists the steps of a batch and shows a prompt otherwise", () => {
    const base: RequestGateBlock = {
      type: "request_gate",
      requestId: "r",
      requestType: "request_step",
      status: "pending",
      displayData: {
        steps: [
          { step: 4, title: "Accounts" },
          { step: 5, title: "Billing" },
        ],
        prompt: "ignored when steps are listed",
      },
    };
    const { rerender } = render(<RequestGateCard block={base} />);
    expect(screen.getByRole("button", { name: "Build 2 Steps" })).toBeTruthy();
    expect(screen.getAllByRole("listitem").map((li) => li.textContent)).toEqual([
      "Step 4 Accounts",
      "Step 5 Billing",
    ]);
    expect(screen.queryByText("ignored when steps are listed")).toBeNull();

    rerender(
      <RequestGateCard
        block={{
          ...base,
          requestType: "send_to_developer_agent",
          displayData: { prompt: "Use tabs" },
        }}
      />,
    );
    expect(screen.getByText("Use tabs")).toBeTruthy();
  });
});
