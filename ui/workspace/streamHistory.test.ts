import { describe, expect, it } from "vitest";
import type { StreamEvent } from "../conversation/activityStream";
import { useDevStore } from "./devStore";
import {
  compactStreamEvent,
  FULL_ENTRIES,
  HISTORY_ENTRIES,
  OLD_CONTENT_CHARS,
  OLD_HUNK_LINES,
  OLD_OUTPUT_CHARS,
} from "./streamHistory";

const command = (id: string, output = "x".repeat(10_000)): StreamEvent => ({
  kind: "terminal",
  id,
  createdAt: 0,
  command: "npm test",
  output,
  status: "done",
});

describe("a long developer run", () => {
  it("keeps every entry for paging back, the older ones with their text cut to size", () => {
    const dev = useDevStore.getState();
    dev.clear();
    dev.pushStreamEvent({
      kind: "question",
      id: "q-1",
      createdAt: 0,
      batchId: "1",
      blocking: false,
      status: "pending",
    });
    for (let i = 0; i < 1000; i += 1) dev.pushStreamEvent(command(`c${i}`));
    const events = useDevStore.getState().streamEvents;
    expect(events).toHaveLength(1001);
    expect(events[0]?.id).toBe("q-1");
    const output = (at: number) => (events[at] as { output: string }).output.length;
    expect(output(1)).toBe(OLD_OUTPUT_CHARS);
    expect(output(events.length - FULL_ENTRIES)).toBe(10_000);
    // A late change to an old entry stays within the bounds.
    dev.updateStreamEvent("c3", { output: "y".repeat(9000) });
    expect(output(4)).toBe(OLD_OUTPUT_CHARS);
  });

  it("past the far limit drops the oldest entries but not a question still waiting", () => {
    const dev = useDevStore.getState();
    dev.clear();
    dev.pushStreamEvent(command("first", ""));
    dev.pushStreamEvent({
      kind: "question",
      id: "q-2",
      createdAt: 0,
      batchId: "2",
      blocking: false,
      status: "pending",
    });
    for (let i = 0; i < HISTORY_ENTRIES; i += 1) dev.pushStreamEvent(command(`c${i}`, ""));
    const events = useDevStore.getState().streamEvents;
    expect(events).toHaveLength(HISTORY_ENTRIES);
    expect(events[0]?.id).toBe("q-2");
    expect(events.some((e) => e.id === "first" || e.id === "c0")).toBe(false);
  });
});

describe("an older entry's bounds", () => {
  it.each([
    ["a command keeps its output's end", command("c", `${"a".repeat(5000)}END`), "END"],
    [
      "a file card keeps its start and its first diff lines",
      {
        kind: "code",
        id: "w",
        createdAt: 0,
        filePath: "a.ts",
        content: `START${"b".repeat(9000)}`,
        status: "done",
        hunks: [{ old_start: 1, new_start: 1, lines: Array(500).fill({ type: "+", text: "x" }) }],
      } as StreamEvent,
      "START",
    ],
  ])("%s", (_name, event, kept) => {
    const small = compactStreamEvent(event) as {
      output?: string;
      content?: string;
      hunks?: Array<{ lines: unknown[] }>;
    };
    const text = small.output ?? small.content ?? "";
    expect(text).toContain(kept);
    expect(text.length).toBeLessThanOrEqual(Math.max(OLD_OUTPUT_CHARS, OLD_CONTENT_CHARS));
    if (small.hunks) expect(small.hunks[0]?.lines).toHaveLength(OLD_HUNK_LINES);
  });

  it("leaves a small entry as it is", () => {
    const event = command("c", "ok");
    expect(compactStreamEvent(event)).toBe(event);
  });
});
