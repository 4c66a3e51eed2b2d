import { act, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { HintLine } from "./HintLine";

// Every tip as the line reads, each alternative in turn.
const TIPS: { key: string; lines: string[] }[] = [
  { key: "Ctrl+Shift+D", lines: ["Ctrl+Shift+D Toggle the Dev Dock"] },
  { key: "Ctrl+Shift+C", lines: ["Ctrl+Shift+C Toggle the Design Canvas"] },
  { key: "/", lines: ["/ Jump to chat input from anywhere"] },
  {
    key: "Right-click",
    lines: [
      "Right-click a project to rename, open folder, or delete it",
      "Right-click images in chat to copy or save them",
      "Right-click a message to copy or select its text",
    ],
  },
  {
    key: "Drag",
    lines: [
      "Drag the top edge of the Dev Dock to resize it",
      "Drag the right edge of the left sidebar to resize it",
      "Drag the left edge of the right sidebar to resize it",
      "Drag the top edge of the Preview Panel to resize it",
    ],
  },
  { key: "Paste", lines: ["Paste images from your clipboard into chat"] },
  { key: "Click", lines: ["Click any tool result to expand it and see details"] },
  {
    key: "Drag",
    lines: ["Drag files into the chat to attach them", "Drag images into the chat to attach them"],
  },
  { key: "Esc", lines: ["Esc to stop the running agent"] },
  {
    key: "Ask",
    lines: [
      "Ask the agent anything — it can search the NORB wiki for answers",
      "Ask the agent to explain how any feature works",
      "Ask the agent about your project's progress or status",
    ],
  },
  {
    key: "Tell",
    lines: [
      "Tell the agent to switch tabs or views for you",
      "Tell the agent to read and respond to support chats",
      "Tell the agent to search the wiki for answers",
      "Tell the agent to control any part of the app",
    ],
  },
  { key: "Explore", lines: ["Explore the Versions, Config & Secrets tabs in the right sidebar"] },
];

const shown = () => screen.getByTestId("chat-hint").textContent;
const wait = (ms: number) => act(() => vi.advanceTimersByTime(ms));

afterEach(() => vi.useRealTimers());

describe("hint line", () => {
  it("shows each tip for 300000 ms with its alternatives 4400 ms each, then starts over", () => {
    vi.useFakeTimers();
    render(<HintLine />);
    for (const tip of [...TIPS, TIPS[0]!]) {
      let elapsed = 0;
      for (const line of tip.lines) {
        expect(shown()).toBe(line);
        wait(4399);
        expect(shown()).toBe(line);
        wait(1);
        elapsed += 4400;
      }
      expect(shown()).toBe(tip.lines[0]);
      wait(300000 - elapsed - 1);
      expect(screen.getByTestId("chat-hint").querySelector("kbd")?.textContent).toBe(tip.key);
      expect(tip.lines).toContain(shown());
      wait(1);
    }
  });
});
