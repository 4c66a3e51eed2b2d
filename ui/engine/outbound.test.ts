import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { useConversationStore } from "../conversation/conversationStore";
import { useAuthStore } from "../platform/authStore";
import { useCountryStore } from "../shell/countryStore";
import { useFlashStore } from "../shell/flashStore";
import { usePreferenceStore } from "../shell/preferenceStore";
import { dispatch } from "./dispatcher";
import * as link from "./engineLink";
import { setCurrentSocket, type EngineSocket } from "./socket";
import { resetEngineState } from "./testSupport";

let frames: string[];

function fakeSocket(readyState: number): EngineSocket {
  return {
    readyState,
    send: (data) => frames.push(data),
    close: () => undefined,
    onopen: null,
    onclose: null,
    onerror: null,
    onmessage: null,
  };
}

beforeEach(() => {
  resetEngineState();
  frames = [];
  setCurrentSocket(fakeSocket(1));
});

afterEach(() => setCurrentSocket(null));

describe("outbound catalogue", () => {
  it.each<{ send: () => void; frame: string }>([
    {
      send: () => link.sendRequestResponse("r1", true),
      frame: '{"type":"request_response","data":{"request_id":"r1","accepted":true}}',
    },
    {
      send: () => link.sendLoadMoreMessages("p", "m1", "2024-01-01T00:00:00Z"),
      frame:
        '{"type":"load_more_messages","data":{"project_id":"p","before_id":"m1","before_created_at":"2024-01-01T00:00:00Z"}}',
    },
    {
      send: () => link.sendLoadMoreMessages("p", "m1", "t", 200),
      frame:
        '{"type":"load_more_messages","data":{"project_id":"p","before_id":"m1","before_created_at":"t","limit":200}}',
    },
    {
      send: () => link.sendLoadMoreDesignerMessages("m1", "t"),
      frame:
        '{"type":"load_more_designer_messages","data":{"before_id":"m1","before_created_at":"t"}}',
    },
    {
      send: () => link.sendLoadCompactSegment("p", "k"),
      frame: '{"type":"load_compact_segment","data":{"project_id":"p","compact_id":"k"}}',
    },
    {
      send: () => link.sendMessageSearch("needle"),
      frame: '{"type":"search_messages","data":{"query":"needle","scope":"main"}}',
    },
    {
      send: () => link.sendDesignerMessage("hi", "m", [], []),
      frame: '{"type":"designer_message","data":{"text":"hi","message_id":"m"}}',
    },
    {
      send: () => link.sendDesignerMessage("hi", "m", [{ name: "btn" }]),
      frame:
        '{"type":"designer_message","data":{"text":"hi","message_id":"m","tags":[{"name":"btn"}]}}',
    },
    { send: () => link.sendDevCancel(), frame: '{"type":"cancel","data":{"agent":"dev"}}' },
    {
      send: () => link.sendRetryPlanning("p"),
      frame: '{"type":"retry_planning","data":{"project_id":"p"}}',
    },
    {
      send: () => link.sendRetryPlanner("p"),
      frame: '{"type":"retry_planner","data":{"project_id":"p"}}',
    },
    { send: () => link.sendCancelPlanner(), frame: '{"type":"cancel_planner","data":{}}' },
    { send: () => link.sendRetryDev("p"), frame: '{"type":"retry_dev","data":{"project_id":"p"}}' },
    {
      send: () => link.sendAgentResume("r"),
      frame: '{"type":"agent_resume","data":{"run_id":"r"}}',
    },
    { send: () => link.sendAgentStop("r"), frame: '{"type":"agent_stop","data":{"run_id":"r"}}' },
    {
      send: () => link.sendCancelCommand("c"),
      frame: '{"type":"cancel_command","data":{"call_id":"c"}}',
    },
    { send: () => link.sendSubagentKill("s"), frame: '{"type":"subagent_kill","data":{"id":"s"}}' },
    {
      send: () => link.sendDevFileReadRequest("a/b.ts"),
      frame: '{"type":"dev_file_read_request","data":{"path":"a/b.ts"}}',
    },
    {
      send: () => link.sendTickTestingItem(1, 2, 3, 0, false),
      frame:
        '{"type":"tick_testing_item","data":{"milestone":1,"step_number":2,"test_number":3,"item_index":0,"done":false}}',
    },
    {
      send: () => link.sendCancelImage("b"),
      frame: '{"type":"cancel_image","data":{"block_id":"b"}}',
    },
    {
      send: () => link.sendUiState("right_sidebar_tab", "secrets"),
      frame: '{"type":"update_ui_state","data":{"key":"right_sidebar_tab","value":"secrets"}}',
    },
    { send: () => link.sendRewindTimelineRequest(), frame: '{"type":"rewind_timeline_request"}' },
    {
      send: () => link.sendRewindRequest("pt"),
      frame: '{"type":"rewind_request","data":{"point_id":"pt"}}',
    },
    { send: () => link.sendVersionsRestoreRequest(), frame: '{"type":"versions_restore_request"}' },
    {
      send: () =>
        link.sendDeployFix({ projectId: "p", deployId: "d", name: "app", status: "failed" }),
      frame:
        '{"type":"deploy_fix","data":{"project_id":"p","deploy_id":"d","name":"app","status":"failed"}}',
    },
    {
      send: () =>
        link.sendDeployFix({
          projectId: "p",
          deployId: "d",
          name: "app",
          status: "failed",
          errorMessage: "boom",
          buildLog: "log",
        }),
      frame:
        '{"type":"deploy_fix","data":{"project_id":"p","deploy_id":"d","name":"app","status":"failed","error_message":"boom","build_log":"log"}}',
    },
    { send: () => link.sendTaResume(), frame: '{"type":"ta_resume"}' },
    { send: () => link.sendTaStop(), frame: '{"type":"ta_stop"}' },
    {
      send: () => link.sendSetTestliveQuality("standard"),
      frame: '{"type":"set_testlive_quality","data":{"preset":"standard"}}',
    },
    {
      send: () => link.sendWS({ type: "refresh_capture_consent" }),
      frame: '{"type":"refresh_capture_consent"}',
    },
  ])("$frame", ({ send, frame }) => {
    send();
    expect(frames).toEqual([frame]);
  });

  it("sends the viewer id beside the type, the same id every time", () => {
    link.sendTaViewOpen();
    link.sendTaViewClosed();
    const [open, closed] = frames.map((f) => JSON.parse(f) as Record<string, unknown>);
    expect(Object.keys(open ?? {})).toEqual(["type", "viewer_id"]);
    expect(closed).toEqual({ type: "ta_view_closed", viewer_id: open?.viewer_id });
  });

  it("drops a send while the socket is not open", () => {
    setCurrentSocket(fakeSocket(0));
    link.sendTaStop();
    setCurrentSocket(null);
    link.sendTaStop();
    expect(frames).toEqual([]);
  });
});

describe("user messages", () => {
  it("while signed out opens the sign-in notice and sends nothing", () => {
    expect(link.sendUserMessage("p", "hello", "m1")).toBe(false);
    expect(useAuthStore.getState().showAuthModal).toBe(true);
    expect(frames).toEqual([]);
  });

  it("signed in, sends the trimmed text and attachments only when there are some", () => {
    useAuthStore.setState({ user: { id: "u" } });
    expect(link.sendUserMessage("p", "  hi  ", "m1", [])).toBe(true);
    link.sendUserMessage("p", "pic", "m2", [{ filename: "a.png" }]);
    expect(frames).toEqual([
      '{"type":"user_message","data":{"project_id":"p","content":"hi","message_id":"m1"}}',
      '{"type":"user_message","data":{"project_id":"p","content":"pic","message_id":"m2","attachments":[{"filename":"a.png"}]}}',
    ]);
  });
});

describe("user context", () => {
  it.each([
    { share: true, code: "DE", country: "Germany" },
    { share: true, code: "XZ", country: "XZ" },
    { share: true, code: "", country: "" },
    { share: false, code: "DE", country: "" },
  ])("country sharing $share with code '$code' sends '$country'", ({ share, code, country }) => {
    useAuthStore.setState({ user: { id: "u", norb_calling: "Ada", work_description: "Baker" } });
    useCountryStore.setState({ shareCountry: share, countryCode: code });
    usePreferenceStore.setState({ replySuggestions: false });
    link.sendUserContext();
    expect(JSON.parse(frames[0] ?? "null")).toEqual({
      type: "set_user_context",
      data: { name: "Ada", work: "Baker", country, reply_suggestions: false },
    });
  });

  it("is not sent while nobody is signed in", () => {
    link.sendUserContext();
    expect(frames).toEqual([]);
  });
});

describe("cancel and project switch", () => {
  it("cancelling the main reply silences its run and finishes its thinking", () => {
    dispatch({ type: "agent_start", agent: "main", data: { run_id: "r1" } });
    dispatch({
      type: "token",
      agent: "main",
      data: { text: "x", is_reasoning: true, model: "m", channel: "exchange", run_id: "r1" },
    });
    link.sendCancel("main", "user-msg");
    dispatch({ type: "token", agent: "main", data: { text: "late", run_id: "r1" } });
    const blocks = useConversationStore.getState().messages[0]?.blocks ?? [];
    expect(blocks.map((b) => (b.type === "thinking" ? b.live : b))).toEqual([
      false,
      { type: "text", content: "" },
    ]);
    expect(frames).toEqual([
      '{"type":"cancel","data":{"agent":"main","delete_message_id":"user-msg"}}',
    ]);
  });

  it.each([
    { flash: true, nonce: 1 },
    { flash: false, nonce: 0 },
  ])("project switch plays the UI flash only when it is on ($flash)", ({ flash, nonce }) => {
    usePreferenceStore.setState({ uiFlash: flash });
    link.sendProjectSwitch("p9");
    expect(frames).toEqual(['{"type":"project_switch","data":{"project_id":"p9"}}']);
    expect(useFlashStore.getState().flashNonce).toBe(nonce);
  });
});
