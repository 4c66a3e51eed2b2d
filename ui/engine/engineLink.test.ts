// The link against a WebSocket server over a real loopback socket.
import type { AddressInfo } from "node:net";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { WebSocket as NodeWebSocket, WebSocketServer, type WebSocket as ServerSocket } from "ws";
import { useConversationStore } from "../conversation/conversationStore";
import { useAuthStore } from "../platform/authStore";
import { useProjectStore } from "../platform/projectStore";
import { storeTokens } from "../platform/tokenStorage";
import { useCountryStore } from "../shell/countryStore";
import { usePreferenceStore } from "../shell/preferenceStore";
import { useConnectionStore } from "./connectionStore";
import { connect, disconnect, reconnectWithNewToken, waitForWsOpen } from "./engineLink";
import { setEngineSocketOptions, type EngineSocket } from "./socket";
import { resetEngineState, until } from "./testSupport";
import { mountTestLiveLink } from "./windowLink";

const ORIGIN = "norb-app://localhost";

interface Peer {
  socket: ServerSocket;
  origin: string | undefined;
  frames: Array<Record<string, unknown>>;
  raw: string[];
}

let server: WebSocketServer;
let url: string;
let peers: Peer[];
let created: number;

function startServer(port = 0): Promise<void> {
  peers = [];
  server = new WebSocketServer({ host: "127.0.0.1", port });
  server.on("connection", (socket, request) => {
    const peer: Peer = { socket, origin: request.headers.origin, frames: [], raw: [] };
    socket.on("message", (data) => {
      peer.raw.push(String(data));
      peer.frames.push(JSON.parse(String(data)) as Record<string, unknown>);
    });
    peers.push(peer);
  });
  return new Promise((resolve) => server.on("listening", () => resolve()));
}

function stopServer(): Promise<void> {
  for (const client of server.clients) client.terminate();
  return new Promise((resolve) => server.close(() => resolve()));
}

function pointLinkAt(target: string): void {
  setEngineSocketOptions({
    url: target,
    create: (address) => {
      created += 1;
      const socket = new NodeWebSocket(address, { origin: ORIGIN });
      // A browser socket ignores an error nobody listens to; the Node one would throw.
      socket.on("error", () => undefined);
      return socket as unknown as EngineSocket;
    },
  });
}

const connected = () => useConnectionStore.getState().connected;
const types = (peer: Peer | undefined) => peer?.frames.map((f) => f.type);

beforeEach(async () => {
  resetEngineState();
  window.location.hash = "";
  created = 0;
  vi.stubGlobal(
    "fetch",
    vi.fn(() => Promise.reject(new Error("no engine http in tests"))),
  );
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
  await startServer();
  url = `ws://127.0.0.1:${(server.address() as AddressInfo).port}/ws`;
  pointLinkAt(url);
});

afterEach(async () => {
  disconnect();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  setEngineSocketOptions(undefined);
  await stopServer();
});

describe("opening the link", () => {
  it("says deauth first without a stored token and skips the user context while signed out", async () => {
    connect();
    await until(() => peers[0]?.frames.length === 1, "the first frame");
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(peers[0]?.origin).toBe(ORIGIN);
    expect(peers[0]?.raw).toEqual(['{"type":"deauth"}']);
    expect(connected()).toBe(true);
    expect(fetch).toHaveBeenCalledWith("http://127.0.0.1:28990/api/projects", expect.anything());
  });

  it("authenticates, sends the user context and switches to the selected project", async () => {
    storeTokens("tok-1", null);
    useAuthStore.setState({ user: { id: "u", norb_calling: "Ada", work_description: "" } });
    useProjectStore.getState().setSelectedProject("p-7");
    connect();
    await until(() => peers[0]?.frames.length === 3, "three frames");
    expect(peers[0]?.frames).toEqual([
      { type: "auth", data: { token: "tok-1" } },
      {
        type: "set_user_context",
        data: { name: "Ada", work: "", country: "", reply_suggestions: true },
      },
      { type: "project_switch", data: { project_id: "p-7" } },
    ]);
  });

  it.each([
    { hash: "#versions", expected: ["auth"] },
    { hash: "#testlive", expected: ["auth", "ta_view_open", "set_testlive_quality"] },
  ])("the $hash window never switches project or lists projects", async ({ hash, expected }) => {
    window.location.hash = hash;
    storeTokens("tok", null);
    localStorage.setItem("norb_testlive_quality", "high");
    useProjectStore.getState().setSelectedProject("p-7");
    connect();
    await until(() => (peers[0]?.frames.length ?? 0) >= expected.length, "the opening frames");
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(types(peers[0])).toEqual(expected);
    expect(fetch).not.toHaveBeenCalled();
    if (hash === "#testlive") {
      expect(peers[0]?.frames[2]).toEqual({
        type: "set_testlive_quality",
        data: { preset: "high" },
      });
      expect(typeof peers[0]?.frames[1]?.viewer_id).toBe("string");
    }
  });

  it("connect on an open socket neither reconnects nor authenticates again", async () => {
    connect();
    await until(connected, "the open");
    connect();
    await new Promise((resolve) => setTimeout(resolve, 30));
    expect(peers).toHaveLength(1);
    expect(types(peers[0])).toEqual(["deauth"]);
    expect(created).toBe(1);
  });

  it("reconnectWithNewToken opens a new link that uses the new token", async () => {
    connect();
    await until(connected, "the first open");
    storeTokens("fresh", null);
    reconnectWithNewToken();
    await until(() => peers[1]?.frames.length === 1, "the second link");
    expect(peers[1]?.frames[0]).toEqual({ type: "auth", data: { token: "fresh" } });
  });
});

describe("user context", () => {
  const contexts = () =>
    peers[0]?.frames.filter((f) => f.type === "set_user_context").map((f) => f.data) ?? [];

  it("is sent once the user loads after the open, again only when it changes", async () => {
    connect();
    await until(() => peers[0]?.frames.length === 1, "the deauth");
    useAuthStore.setState({ user: { id: "u", norb_calling: "Ada", work_description: "Baker" } });
    await until(() => contexts().length === 1, "the first user context");
    // The same context again: a new user record, an unrelated setting.
    useAuthStore.setState({ user: { id: "u", norb_calling: "Ada", work_description: "Baker" } });
    usePreferenceStore.setState({ uiFlash: false });
    useCountryStore.getState().setShareCountry(false);
    usePreferenceStore.getState().setReplySuggestions(false);
    await until(() => contexts().length === 2, "the changed user context");
    expect(contexts()).toEqual([
      { name: "Ada", work: "Baker", country: "", reply_suggestions: true },
      { name: "Ada", work: "Baker", country: "", reply_suggestions: false },
    ]);
  });

  it("an unchanged context is still told to every newly opened link", async () => {
    useAuthStore.setState({ user: { id: "u", norb_calling: "Ada", work_description: "" } });
    connect();
    await until(() => contexts().length === 1, "the context on open");
    storeTokens("t2", null);
    reconnectWithNewToken();
    await until(() => peers[1]?.frames.length === 2, "the second link's opening");
    expect(types(peers[1])).toEqual(["auth", "set_user_context"]);
  });
});

describe("inbound frames", () => {
  it("logs and drops a frame that is not JSON, then keeps dispatching", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    connect();
    await until(() => peers.length === 1 && connected(), "the open");
    peers[0]?.socket.send("not json");
    peers[0]?.socket.send(JSON.stringify({ type: "agent_start", agent: "main", data: {} }));
    await until(() => useConversationStore.getState().streamingMessageId !== null, "dispatch");
    expect(error).toHaveBeenCalledWith("[WS] Failed to parse message:", "type unknown, 8 chars");
  });

  it("logs a broken frame that carries an image by its type and size, never its body", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    connect();
    await until(() => peers.length === 1 && connected(), "the open");
    const image = `/9j/${"A".repeat(4000)}`;
    const frame = `{"type":"ta_frame","data":{"ta_id":"a","jpeg_b64":"${image}"`;
    peers[0]?.socket.send(frame);
    await until(() => error.mock.calls.length === 1, "the log line");
    expect(error.mock.calls[0]).toEqual([
      "[WS] Failed to parse message:",
      `type ta_frame, ${frame.length} chars`,
    ]);
  });
});

describe("reconnecting", () => {
  it("backs off 1, 2, 4, 8, 16 then 30 s, and an open resets the delay", async () => {
    const port = (server.address() as AddressInfo).port;
    await stopServer();
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval"] });
    connect();
    const delays = [1000, 2000, 4000, 8000, 16000, 30000, 30000];
    for (const delay of delays) {
      const before = created;
      await until(
        () => useConnectionStore.getState().reconnecting && vi.getTimerCount() > 0,
        "a retry",
      );
      vi.advanceTimersByTime(delay - 1);
      expect(created).toBe(before);
      vi.advanceTimersByTime(1);
      expect(created).toBe(before + 1);
    }
    await startServer(port);
    await until(() => vi.getTimerCount() > 0, "the pending retry");
    vi.advanceTimersByTime(30000);
    await until(connected, "the open");
    expect(useConnectionStore.getState().reconnecting).toBe(false);
    const before = created;
    peers[0]?.socket.terminate();
    await until(() => !connected() && vi.getTimerCount() > 0, "the close");
    vi.advanceTimersByTime(999);
    expect(created).toBe(before);
    vi.advanceTimersByTime(1);
    expect(created).toBe(before + 1);
  });

  it("does not reconnect after disconnect, even when the old socket closes later", async () => {
    connect();
    await until(connected, "the open");
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval"] });
    disconnect();
    await until(
      () => peers[0]?.socket.readyState === NodeWebSocket.CLOSED,
      "the server-side close",
    );
    vi.advanceTimersByTime(120000);
    expect(created).toBe(1);
    expect(useConnectionStore.getState()).toMatchObject({ connected: false, reconnecting: false });
  });

  it("waitForWsOpen answers false after its timeout and true once open", async () => {
    vi.useFakeTimers({
      toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "Date"],
    });
    const early = waitForWsOpen(300);
    vi.advanceTimersByTime(300);
    await expect(early).resolves.toBe(false);
    connect();
    const later = waitForWsOpen();
    await until(connected, "the open");
    vi.advanceTimersByTime(100);
    await expect(later).resolves.toBe(true);
  });
});

describe("live test window", () => {
  it("renews the viewer every 15 s and says goodbye on unload and unmount", async () => {
    window.location.hash = "#testlive";
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval"] });
    const unmount = mountTestLiveLink();
    await until(() => peers[0]?.frames.length === 2, "the opening frames");
    vi.advanceTimersByTime(15000);
    window.dispatchEvent(new Event("pagehide"));
    await until(() => peers[0]?.frames.length === 4, "renewal and unload");
    unmount();
    await until(() => peers[0]?.frames.length === 5, "the goodbye");
    expect(types(peers[0])).toEqual([
      "deauth",
      "ta_view_open",
      "ta_view_open",
      "ta_view_closed",
      "ta_view_closed",
    ]);
    const viewerIds = new Set(peers[0]?.frames.slice(1).map((f) => f.viewer_id));
    expect(viewerIds.size).toBe(1);
    vi.advanceTimersByTime(60000);
    expect(created).toBe(1);
  });
});
