// The window's link to the Engine: one socket, authenticated on every open,
// reconnected with exponential back-off, every inbound frame handed to the
// dispatcher. The send operations of the outbound catalogue are re-exported.
import { useAuthStore } from "../platform/authStore";
import { readKey } from "../platform/storage";
import { getStoredToken } from "../platform/tokenStorage";
import { useProjectStore } from "../platform/projectStore";
import { useCountryStore } from "../shell/countryStore";
import { usePreferenceStore } from "../shell/preferenceStore";
import { useConnectionStore } from "./connectionStore";
import { clearConnectionTables } from "./dispatchTables";
import { dispatch } from "./dispatcher";
import {
  sendProjectSwitch,
  sendSetTestliveQuality,
  sendTaViewOpen,
  sendUserContext,
  TESTLIVE_QUALITY_KEY,
} from "./outbound";
import {
  createEngineSocket,
  currentSocket,
  isOpenSocket,
  isSocketOpen,
  sendWS,
  setCurrentSocket,
  waitForWsOpen,
  type EngineSocket,
} from "./socket";
import { currentWindowRole } from "./windowRole";

export { parseMessageBlocks } from "./parseMessageBlocks";
export { sendWS, waitForWsOpen };
export * from "./outbound";

export const BACKOFF_BASE_MS = 1000;
export const BACKOFF_CAP_MS = 30000;

let attempt = 0;
let reconnectTimer: ReturnType<typeof setTimeout> | null = null;
let stopFollowingUserContext: (() => void) | null = null;

/**
 * The user usually loads after the link opened, and the country and reply
 * setting change in settings: the open link is told whenever what it would
 * be sent changes (sendUserContext skips an unchanged context).
 */
function followUserContext(): void {
  if (stopFollowingUserContext !== null) return;
  const update = () => {
    if (isSocketOpen()) sendUserContext();
  };
  const stops = [
    useAuthStore.subscribe(update),
    useCountryStore.subscribe(update),
    usePreferenceStore.subscribe(update),
  ];
  stopFollowingUserContext = () => {
    for (const stop of stops) stop();
  };
}

function detach(socket: EngineSocket): void {
  socket.onopen = null;
  socket.onclose = null;
  socket.onerror = null;
  socket.onmessage = null;
}

function retire(socket: EngineSocket): void {
  detach(socket);
  try {
    socket.close();
  } catch {
    // already closed
  }
}

function handleOpen(): void {
  // The Engine takes the first message as who this window acts for, so `auth` or `deauth` goes
  // out before anyone hears of the open link: listeners on `connected` send right away.
  const token = getStoredToken();
  sendWS(token !== null ? { type: "auth", data: { token } } : { type: "deauth" });
  const connection = useConnectionStore.getState();
  connection.setConnected(true);
  connection.setReconnecting(false);
  attempt = 0;
  const role = currentWindowRole();
  if (role === "main") void useProjectStore.getState().fetchProjects();
  sendUserContext();
  if (role === "main") {
    const projectId = useProjectStore.getState().selectedProjectId;
    if (projectId) sendProjectSwitch(projectId);
  }
  if (role === "testlive") {
    sendTaViewOpen();
    const quality = readKey(TESTLIVE_QUALITY_KEY);
    if (quality === "low" || quality === "high") sendSetTestliveQuality(quality);
  }
}

/** What a log line may say about a frame: its type and size, never its body (images, chat). */
export function describeFrame(raw: unknown): string {
  const text = typeof raw === "string" ? raw : "";
  const type = /"type"\s*:\s*"([A-Za-z0-9_.:-]{1,64})"/.exec(text.slice(0, 512))?.[1] ?? "unknown";
  const size = typeof raw === "string" ? `${raw.length} chars` : typeof raw;
  return `type ${type}, ${size}`;
}

function handleFrame(raw: unknown): void {
  let message: unknown;
  try {
    message = JSON.parse(String(raw));
  } catch {
    // The parser's own message quotes the text, so it is left out.
    console.error("[WS] Failed to parse message:", describeFrame(raw));
    return;
  }
  try {
    dispatch(message);
  } catch (error) {
    console.error("[WS] Failed to dispatch message:", describeFrame(raw), error);
  }
}

function scheduleReconnect(): void {
  if (reconnectTimer !== null) return;
  useConnectionStore.getState().setReconnecting(true);
  const delay = Math.min(BACKOFF_BASE_MS * 2 ** attempt, BACKOFF_CAP_MS);
  attempt += 1;
  reconnectTimer = setTimeout(() => {
    reconnectTimer = null;
    connect();
  }, delay);
}

export function connect(): void {
  followUserContext();
  const existing = currentSocket();
  if (existing !== null) {
    if (isOpenSocket(existing)) return;
    retire(existing);
    setCurrentSocket(null);
  }
  let socket: EngineSocket;
  try {
    socket = createEngineSocket();
  } catch (error) {
    console.error("[WS] Could not open the Engine socket:", error);
    scheduleReconnect();
    return;
  }
  socket.onopen = () => handleOpen();
  socket.onmessage = (event) => handleFrame(event.data);
  socket.onclose = () => {
    if (currentSocket() === socket) setCurrentSocket(null);
    useConnectionStore.getState().setConnected(false);
    scheduleReconnect();
  };
  socket.onerror = () => {
    try {
      socket.close();
    } catch {
      // the close handler still runs
    }
  };
  setCurrentSocket(socket);
}

export function disconnect(): void {
  if (reconnectTimer !== null) clearTimeout(reconnectTimer);
  reconnectTimer = null;
  attempt = 0;
  clearConnectionTables();
  stopFollowingUserContext?.();
  stopFollowingUserContext = null;
  const socket = currentSocket();
  if (socket !== null) {
    retire(socket);
    setCurrentSocket(null);
  }
  const connection = useConnectionStore.getState();
  connection.setConnected(false);
  connection.setReconnecting(false);
}

/** Starts a fresh link so it authenticates with whatever token is stored now. */
export function reconnectWithNewToken(): void {
  disconnect();
  connect();
}
