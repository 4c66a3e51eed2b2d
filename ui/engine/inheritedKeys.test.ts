// Names from the Engine (tools, extensions, agents, request kinds) that happen
// to be members every plain object inherits must not find those members.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useConversationStore } from "../conversation/conversationStore";
import { gateTexts } from "../conversation/gateTexts";
import { useStreamStore } from "../conversation/streamStore";
import { languageOf, toolDisplayName } from "../conversation/toolLabels";
import { useTerminalStore } from "../shell/terminalStore";
import { useDevStore } from "../workspace/devStore";
import { useTestLiveStore } from "../workspace/testLiveStore";
import { dispatch } from "./dispatcher";
import { imageMediaType } from "./handlers/chatBlocks";
import { resetEngineState } from "./testSupport";

beforeEach(() => {
  vi.useFakeTimers();
  resetEngineState();
});

afterEach(() => {
  vi.clearAllTimers();
  vi.useRealTimers();
});

const otherGate = gateTexts("some_new_request", {});

describe("look-ups by a name from the Engine", () => {
  it.each<{ name: string; value: () => unknown; expected: unknown }>([
    {
      name: "tool display name",
      value: () => toolDisplayName("constructor"),
      expected: "constructor",
    },
    { name: "tool __proto__", value: () => toolDisplayName("__proto__"), expected: "__proto__" },
    { name: "tool create_file", value: () => toolDisplayName("create_file"), expected: "Write" },
    {
      name: "language of a.constructor",
      value: () => languageOf("src/a.constructor"),
      expected: "typescript",
    },
    {
      name: "language of a.__proto__",
      value: () => languageOf("src/a.__proto__"),
      expected: "typescript",
    },
    { name: "language of a.PY", value: () => languageOf("src/a.PY"), expected: "python" },
    {
      name: "media type of x.constructor",
      value: () => imageMediaType("x.constructor"),
      expected: "image/png",
    },
    {
      name: "media type of x.__proto__",
      value: () => imageMediaType("x.__proto__"),
      expected: "image/png",
    },
    { name: "media type of x.JPG", value: () => imageMediaType("x.JPG"), expected: "image/jpeg" },
    {
      name: "gate texts of constructor",
      value: () => gateTexts("constructor", {}),
      expected: otherGate,
    },
    { name: "gate texts of toString", value: () => gateTexts("toString", {}), expected: otherGate },
    {
      name: "next phase constructor",
      value: () => gateTexts("request_next_phase", { next_phase: "constructor" }).accept,
      expected: "Move to Next Phase",
    },
    {
      name: "developer activity of a tool",
      value: () => {
        dispatch({
          type: "tool_call_start",
          agent: "dev",
          data: { call_id: "c", tool_name: "constructor", label: "x" },
        });
        return useDevStore.getState().devActivities.map((a) => a.toolName);
      },
      expected: ["constructor"],
    },
    {
      name: "preview of an agent",
      value: () => {
        dispatch({ type: "token", agent: "constructor", data: { text: "hi" } });
        dispatch({ type: "tool_call_start", agent: "toString", data: { label: "Looking" } });
        vi.advanceTimersByTime(100);
        const { agents } = useDevStore.getState();
        return [agents["constructor"]?.streamingContent, agents["toString"]?.toolActivity];
      },
      expected: ["hi", "Looking"],
    },
    {
      name: "stream of a sub-agent",
      value: () => {
        for (const subId of ["constructor", "__proto__"]) {
          dispatch({
            type: "subagent_stream",
            data: { sub_id: subId, event: { type: "token", data: { text: "t" } } },
          });
        }
        const { streams } = useStreamStore.getState();
        return Object.keys(streams).map((id) => [id, streams[id]?.length]);
      },
      expected: [
        ["constructor", 1],
        ["__proto__", 1],
      ],
    },
    {
      name: "a checkpoint opened and closed",
      value: () => {
        const chat = useConversationStore.getState();
        chat.toggleCompact("toString");
        const opened = useConversationStore.getState().expandedCompacts["toString"];
        chat.toggleCompact("toString");
        return [opened, useConversationStore.getState().expandedCompacts["toString"]];
      },
      expected: [true, false],
    },
    {
      name: "terminals of a project",
      value: () => {
        dispatch({ type: "project_state", data: { project: { id: "constructor" } } });
        return useTerminalStore.getState().byProject["constructor"]?.groups;
      },
      expected: [],
    },
  ])("$name", ({ value, expected }) => {
    expect(value()).toEqual(expected);
  });
});

describe("live test events in the live test window", () => {
  // As JSON.parse builds it: own members named like the ones every object inherits.
  const hostile = JSON.parse('{"toString":"x","valueOf":"y"}') as unknown;
  const JPEG = "/9j/4AAQSkZJRgABAQ==";

  it("take fields that are not texts or numbers as absent, and keep agents named __proto__", () => {
    window.location.hash = "#testlive";
    try {
      for (const [type, data] of [
        ["ta_session_started", { milestone: hostile, step_numbers: [1, 2] }],
        ["ta_update", { id: hostile, name: hostile }],
        ["ta_message", { from: hostile, text: hostile }],
        ["ta_cursor", { ta_id: "__proto__", x: hostile, y: 4, kind: "click" }],
        ["ta_caption", { ta_id: hostile, text: hostile }],
        ["ta_stream", { ta_id: hostile, text: hostile }],
        ["ta_frame", { ta_id: "__proto__", jpeg_b64: JPEG, w: 2, h: 2 }],
      ] as const) {
        expect(() => dispatch({ type, data }), type).not.toThrow();
      }
      vi.advanceTimersByTime(100);
      const live = useTestLiveStore.getState();
      expect(Object.hasOwn(live.cursors, "__proto__") && live.cursors["__proto__"]).toEqual({
        x: 0,
        y: 4,
        click: 1,
      });
      expect(Object.hasOwn(live.frames, "__proto__")).toBe(true);
      expect(Object.getPrototypeOf(live.frames)).toBe(Object.prototype);
    } finally {
      window.location.hash = "";
    }
  });
});

describe("the UX planner's pass", () => {
  it("keeps numbers only, so the planner panel can draw it", () => {
    const hostile = JSON.parse('{"toString":"x"}') as unknown;
    dispatch({ type: "ux_planning_stage", data: { stage: hostile, total: "5", label: "Flows" } });
    expect(useDevStore.getState().uxStage).toEqual({ stage: 0, total: 0, label: "Flows" });
  });
});
