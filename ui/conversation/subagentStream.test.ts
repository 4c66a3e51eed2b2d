import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useSubagentStore } from "../workspace/subagentStore";
import { STREAM_LIMIT, useStreamStore, type SubStreamEntry } from "./streamStore";
import { clearSubagentWriteBuffers, handleSubagentStream } from "./subagentStream";

const ev = (type: string, data: Record<string, unknown>) => ({ type, data });
const stream = (id = "s1") => useStreamStore.getState().streams[id] ?? [];

beforeEach(() => {
  useStreamStore.setState({ streams: {} });
  useSubagentStore.setState({ running: [] });
  clearSubagentWriteBuffers();
  vi.useFakeTimers();
  vi.setSystemTime(1_000);
});
afterEach(() => vi.useRealTimers());

describe("sub-agent stream", () => {
  it("finishes reasoning when a code entry arrives and starts new reasoning after it", () => {
    handleSubagentStream("s1", ev("token", { text: "Planning", is_reasoning: true }));
    vi.setSystemTime(3_500);
    handleSubagentStream(
      "s1",
      ev("tool_call_start", {
        call_id: "w1",
        tool_name: "create_file",
        file_path: "src/deep/app.ts",
      }),
    );
    handleSubagentStream("s1", ev("token", { text: "Done writing" }));
    const [first, code, second] = stream();
    expect(first).toMatchObject({ kind: "reasoning", live: false, durationMs: 2_500 });
    expect(first?.id.startsWith("r-")).toBe(true);
    expect(code).toMatchObject({ kind: "code", id: "w1", filePath: "app.ts", status: "streaming" });
    expect(second).toMatchObject({ kind: "reasoning", live: true });
  });

  it("takes the model family from the sub-agent's model", () => {
    useSubagentStore.setState({ running: [{ id: "g", model: "gemini-2.5-pro" } as never] });
    handleSubagentStream("g", ev("token", { text: "hi" }));
    handleSubagentStream("s1", ev("token", { text: "hi" }));
    const model = (id: string) =>
      (stream(id)[0] as Extract<SubStreamEntry, { kind: "reasoning" }>).segments[0]?.model;
    expect(model("g")).toBe("gemini");
    expect(model("s1")).toBe("claude");
  });

  it("streams live writes into one code entry and marks it done", () => {
    handleSubagentStream(
      "s1",
      ev("tool_call_content_delta", {
        call_id: "w",
        live: true,
        started: true,
        file_path: "a/b.ts",
      }),
    );
    handleSubagentStream(
      "s1",
      ev("tool_call_content_delta", { call_id: "w", live: true, delta: "one " }),
    );
    handleSubagentStream(
      "s1",
      ev("tool_call_start", { call_id: "w", tool_name: "create_file", file_path: "a/b.ts" }),
    );
    handleSubagentStream(
      "s1",
      ev("tool_call_content_delta", { call_id: "w", live: true, delta: "two" }),
    );
    handleSubagentStream("s1", ev("tool_call_result", { call_id: "w", tool_name: "create_file" }));
    expect(stream()).toHaveLength(1);
    expect(stream()[0]).toMatchObject({
      kind: "code",
      filePath: "b.ts",
      content: "one two",
      status: "done",
    });
  });

  it("settles tool items on result and discard", () => {
    handleSubagentStream(
      "s1",
      ev("tool_call_start", { call_id: "r", tool_name: "read_file", label: "Reading a.ts" }),
    );
    handleSubagentStream(
      "s1",
      ev("tool_call_start", { call_id: "d", tool_name: "grep", label: "Searching" }),
    );
    handleSubagentStream(
      "s1",
      ev("tool_call_result", {
        call_id: "r",
        tool_name: "read_file",
        label: "Read a.ts",
        is_error: true,
      }),
    );
    handleSubagentStream("s1", ev("tool_call_discard", { call_id: "d" }));
    const entry = stream()[0] as Extract<SubStreamEntry, { kind: "reasoning" }>;
    expect(entry.segments[0]?.items).toMatchObject([
      { kind: "tool", callId: "r", label: "Read a.ts", active: false, isError: true },
      { kind: "tool", callId: "d", label: "done", active: false },
    ]);
  });

  it("ignores a write result for an unknown entry", () => {
    handleSubagentStream("s1", ev("token", { text: "x" }));
    const before = useStreamStore.getState().streams;
    handleSubagentStream("s1", ev("tool_call_result", { call_id: "nope", tool_name: "edit_file" }));
    expect(useStreamStore.getState().streams).toBe(before);
  });

  it("drops the first 100 entries when the 601st arrives", () => {
    const push = useStreamStore.getState().pushEvent;
    for (let i = 1; i <= STREAM_LIMIT + 1; i += 1) {
      push("s1", {
        kind: "code",
        id: `c${i}`,
        filePath: "f",
        content: "",
        status: "done",
        createdAt: i,
      });
    }
    expect(stream()).toHaveLength(501);
    expect(stream()[0]?.id).toBe("c101");
  });

  it("clears one stream and retains only running ones", () => {
    for (const id of ["a", "b", "c"]) handleSubagentStream(id, ev("token", { text: "x" }));
    useStreamStore.getState().clearSub("a");
    useStreamStore.getState().retainOnly(["c"]);
    expect(Object.keys(useStreamStore.getState().streams)).toEqual(["c"]);
  });
});
