// Which token each window's link presents, against a real loopback WebSocket server
// and a host whose credential store is a map.
import type { AddressInfo } from "node:net";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { WebSocket as NodeWebSocket, WebSocketServer, type WebSocket as ServerSocket } from "ws";
import { flushTokenWrites, getStoredRefreshToken, storeTokens } from "../platform/tokenStorage";
import { deliverHostEvent, setHostTransportForTesting } from "../shell/host";
import { useConnectionStore } from "./connectionStore";
import { setEngineSocketOptions, type EngineSocket } from "./socket";
import { resetEngineState, until } from "./testSupport";
import { useTestLiveStore } from "../workspace/testLiveStore";
import { REWIND_LINK_LOST, useVersionsStore } from "../workspace/versionsStore";
import { mountMainLink, mountTestLiveLink, mountVersionsLink } from "./windowLink";

interface Peer {
  socket: ServerSocket;
  frames: Array<{ type: string; data?: unknown }>;
}

let server: WebSocketServer;
let peers: Peer[];
/** The credential store the host keeps for every window. */
let vault: Map<string, string>;
let reads: number;

/** Another window changes a stored token: the host writes it, then tells every window. */
function changedElsewhere(key: string, value: string | null): void {
  if (value === null) vault.delete(key);
  else vault.set(key, value);
  deliverHostEvent("credentials:changed", { key });
}

const authFrames = (peer: Peer | undefined) =>
  (peer?.frames ?? []).filter((f) => f.type === "auth" || f.type === "deauth");
const auth = (token: string) => ({ type: "auth", data: { token } });

beforeEach(async () => {
  resetEngineState();
  vi.stubGlobal(
    "fetch",
    vi.fn(() => Promise.reject(new Error("no engine http in tests"))),
  );
  vault = new Map([
    ["norb_token", "tok-A"],
    ["norb_refresh_token", "ref-A"],
  ]);
  reads = 0;
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
  setHostTransportForTesting({
    isNative: true,
    windowLabel: "versions",
    invoke: async (command, args) => {
      await new Promise((resolve) => setImmediate(resolve));
      const key = String(args.key);
      if (command === "credential_get") {
        reads += 1;
        return vault.get(key) ?? null;
      }
      if (command === "credential_set") vault.set(key, String(args.value));
      if (command === "credential_delete") vault.delete(key);
      return null;
    },
  });
  peers = [];
  server = new WebSocketServer({ host: "127.0.0.1", port: 0 });
  server.on("connection", (socket) => {
    const peer: Peer = { socket, frames: [] };
    socket.on("message", (data) => peer.frames.push(JSON.parse(String(data)) as Peer["frames"][0]));
    peers.push(peer);
  });
  await new Promise<void>((resolve) => server.on("listening", () => resolve()));
  setEngineSocketOptions({
    url: `ws://127.0.0.1:${(server.address() as AddressInfo).port}/ws`,
    create: (address) => {
      const socket = new NodeWebSocket(address);
      socket.on("error", () => undefined);
      return socket as unknown as EngineSocket;
    },
  });
});

afterEach(async () => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  setEngineSocketOptions(undefined);
  setHostTransportForTesting(undefined);
  window.location.hash = "";
  for (const client of server.clients) client.terminate();
  await new Promise((resolve) => server.close(resolve));
});

describe.each([
  { hash: "#versions", mount: mountVersionsLink },
  { hash: "#testlive", mount: mountTestLiveLink },
])("the $hash window", ({ hash, mount }) => {
  it("presents the token the main window stores after sign-in, refresh and sign-out", async () => {
    window.location.hash = hash;
    const unmount = mount();
    await until(() => authFrames(peers[0]).length === 1, "the opening auth");

    changedElsewhere("norb_token", "tok-B");
    await until(() => authFrames(peers[0]).length === 2, "the refreshed auth");

    // A new refresh token alone is kept for this window's own refreshes; the Engine is not told.
    changedElsewhere("norb_refresh_token", "ref-B");
    await until(() => getStoredRefreshToken() === "ref-B", "the new refresh token");

    changedElsewhere("norb_token", null);
    changedElsewhere("norb_refresh_token", null);
    await until(() => authFrames(peers[0]).length === 3, "the sign-out");
    await until(() => getStoredRefreshToken() === null, "the refresh token gone");
    expect(authFrames(peers[0])).toEqual([auth("tok-A"), auth("tok-B"), { type: "deauth" }]);

    // The reconnect after sign-out must not bring the old token back.
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    peers[0]?.socket.terminate();
    await until(() => useConnectionStore.getState().reconnecting, "the lost link");
    vi.advanceTimersByTime(1000);
    await until(() => authFrames(peers[1]).length === 1, "the second link");
    expect(authFrames(peers[1])).toEqual([{ type: "deauth" }]);
    unmount();
  });

  it("reads the stored token again when its link reopens, even without an announcement", async () => {
    window.location.hash = hash;
    const unmount = mount();
    await until(() => authFrames(peers[0]).length === 1, "the opening auth");
    vault.set("norb_token", "tok-missed");
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    peers[0]?.socket.terminate();
    await until(() => useConnectionStore.getState().reconnecting, "the lost link");
    vi.advanceTimersByTime(1000);
    await until(() => authFrames(peers[1]).length === 2, "the fresh auth on the new link");
    expect(authFrames(peers[1])).toEqual([auth("tok-A"), auth("tok-missed")]);
    unmount();
  });
});

describe.each([
  { hash: "", mount: mountMainLink },
  { hash: "#versions", mount: mountVersionsLink },
  { hash: "#testlive", mount: mountTestLiveLink },
])("the window at '$hash'", ({ hash, mount }) => {
  it("says auth first on every connection, before what its listeners send", async () => {
    window.location.hash = hash;
    const unmount = mount();
    await until(() => (peers[0]?.frames.length ?? 0) >= 1, "the opening frame");
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    peers[0]?.socket.terminate();
    await until(() => useConnectionStore.getState().reconnecting, "the lost link");
    vi.advanceTimersByTime(1000);
    await until(() => (peers[1]?.frames.length ?? 0) >= 1, "the first frame of the second link");
    expect(peers.map((peer) => peer.frames[0])).toEqual([auth("tok-A"), auth("tok-A")]);
    unmount();
  });
});

it("the main window, which writes the tokens itself, does not read them back on the announcement", async () => {
  const unmount = mountMainLink();
  await until(() => authFrames(peers[0]).length === 1, "the opening auth");
  const readsAfterLoad = reads;
  storeTokens("tok-main", "ref-main");
  deliverHostEvent("credentials:changed", { key: "norb_token" });
  deliverHostEvent("credentials:changed", { key: "norb_refresh_token" });
  // The main window says auth itself when it signs in; the announcement adds nothing.
  await flushTokenWrites();
  // A read would follow the window's own writes by one host round-trip.
  for (let i = 0; i < 5; i += 1) await new Promise((resolve) => setImmediate(resolve));
  expect(reads).toBe(readsAfterLoad);
  expect(authFrames(peers[0])).toEqual([auth("tok-A")]);
  unmount();
});

describe("a lost link", () => {
  const versions = () => useVersionsStore.getState();
  const live = () => useTestLiveStore.getState();
  const viewState = (name: string) => ({
    type: "ta_view_state",
    data: { active: true, agents: [{ id: "a", name, status: "running" }], chat: [] },
  });

  it.each([
    {
      name: "fails a rewind overlay that can no longer finish, so the user can go back",
      hash: "",
      mount: mountMainLink,
      before: () => {
        versions().startOverlay("");
        versions().setOverlayPct(45);
      },
      after: () =>
        expect(versions()).toMatchObject({ overlayError: REWIND_LINK_LOST, overlayPct: 45 }),
    },
    {
      name: "leaves a finished rewind's overlay alone while the window reloads",
      hash: "",
      mount: mountMainLink,
      before: () => {
        versions().startOverlay("");
        versions().setOverlayPct(100);
      },
      after: () => expect(versions().overlayError).toBeNull(),
    },
    {
      name: "ends a pending rewind in the versions window",
      hash: "#versions",
      mount: mountVersionsLink,
      before: () => versions().beginRewind(),
      after: () => expect(versions().rewindPending).toBe(false),
    },
  ])("$name", async ({ hash, mount, before, after }) => {
    window.location.hash = hash;
    const unmount = mount();
    await until(() => useConnectionStore.getState().connected, "the link");
    before();
    peers[0]?.socket.terminate();
    await until(() => !useConnectionStore.getState().connected, "the lost link");
    after();
    unmount();
  });

  it("lets the view state after a reconnect replace the live test view", async () => {
    window.location.hash = "#testlive";
    const unmount = mountTestLiveLink();
    await until(() => useConnectionStore.getState().connected, "the link");
    peers[0]?.socket.send(JSON.stringify(viewState("TA-old")));
    await until(() => live().agents[0]?.name === "TA-old", "the first view state");
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    peers[0]?.socket.terminate();
    await until(() => useConnectionStore.getState().reconnecting, "the lost link");
    vi.advanceTimersByTime(1000);
    await until(
      () => peers[1] !== undefined && useConnectionStore.getState().connected,
      "reconnect",
    );
    // Still active, as before the drop: without the reset this state would be ignored.
    peers[1]?.socket.send(JSON.stringify(viewState("TA-new")));
    await until(() => live().agents[0]?.name === "TA-new", "the fresh view state");
    unmount();
  });
});
