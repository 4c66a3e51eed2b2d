// The link's life in each kind of window, for the window roots to call on
// mount; each returns the routine to call on unmount.
import { SELECTED_PROJECT_KEY, useProjectStore } from "../platform/projectStore";
import { getStoredToken, loadTokens, reloadStoredToken, TOKEN_KEY } from "../platform/tokenStorage";
import { listen } from "../shell/host";
import { useTestLiveStore } from "../workspace/testLiveStore";
import { useVersionsStore } from "../workspace/versionsStore";
import { useConnectionStore } from "./connectionStore";
import { connect, disconnect, sendWS } from "./engineLink";
import { sendRewindTimelineRequest, sendTaViewClosed, sendTaViewOpen } from "./outbound";

/** The live test window renews its viewer registration this often. */
export const TA_VIEW_REFRESH_MS = 15000;

/** Connects once the window's tokens are in memory, so the opening `auth` carries them. */
function connectAfterTokens(): () => void {
  let live = true;
  void loadTokens().then(() => {
    if (live) connect();
  });
  return () => {
    live = false;
  };
}

/** Says on an open link which token this window holds now, or that it holds none. */
function sendCurrentAuth(): void {
  const token = getStoredToken();
  sendWS(token !== null ? { type: "auth", data: { token } } : { type: "deauth" });
}

async function reloadAndReauth(key: string): Promise<void> {
  if ((await reloadStoredToken(key)) && key === TOKEN_KEY) sendCurrentAuth();
}

/**
 * A secondary window follows sign-in, refresh and sign-out in the main window: the host
 * announces each change of a stored token, and this window reads it again and tells the
 * Engine. It also reads the token again whenever its link (re)opens, in case an
 * announcement was missed. The main window does not do this: it wrote the tokens itself.
 */
function followStoredTokens(): () => void {
  const stopListening = listen<{ key?: unknown }>("credentials:changed", (payload) => {
    if (typeof payload?.key === "string") void reloadAndReauth(payload.key);
  });
  const stopWatching = useConnectionStore.subscribe((state, previous) => {
    if (state.connected && !previous.connected) void reloadAndReauth(TOKEN_KEY);
  });
  return () => {
    stopListening();
    stopWatching();
  };
}

/** Runs `action` each time the open link closes. */
function whenLinkCloses(action: () => void): () => void {
  return useConnectionStore.subscribe((state, previous) => {
    if (!state.connected && previous.connected) action();
  });
}

/** Main window: connected while the application root is mounted. */
export function mountMainLink(): () => void {
  const cancel = connectAfterTokens();
  // A rewind's overlay waits for the Engine; with the link gone it would wait for good.
  const stopWatching = whenLinkCloses(() => useVersionsStore.getState().linkLost());
  return () => {
    stopWatching();
    cancel();
    disconnect();
  };
}

/**
 * A secondary window follows the main window's project: the selection is stored, and the
 * storage of one window announces a change to the others. `onSwitch` runs after the
 * window's own selection (and with it its project scope) has moved on.
 */
function followSelectedProject(onSwitch: () => void): () => void {
  const onStorage = (event: StorageEvent) => {
    if (event.key !== SELECTED_PROJECT_KEY) return;
    const id = event.newValue;
    if (id === useProjectStore.getState().selectedProjectId) return;
    useProjectStore.getState().setSelectedProject(id);
    onSwitch();
  };
  window.addEventListener("storage", onStorage);
  return () => window.removeEventListener("storage", onStorage);
}

/**
 * Versions window: asks for the timeline every time the link becomes connected, and again
 * when the main window selects another project (the points shown belong to the old one, and
 * a rewind to one of them would fail).
 */
export function mountVersionsLink(): () => void {
  const requestTimeline = () => {
    useVersionsStore.getState().requestTimeline();
    sendRewindTimelineRequest();
  };
  const stopFollowingProject = followSelectedProject(() => {
    useVersionsStore.getState().forgetTimeline();
    if (useConnectionStore.getState().connected) requestTimeline();
  });
  const stop = useConnectionStore.subscribe((state, previous) => {
    if (state.connected && !previous.connected) requestTimeline();
  });
  const stopFollowing = followStoredTokens();
  const stopWatching = whenLinkCloses(() => useVersionsStore.getState().linkLost());
  const cancel = connectAfterTokens();
  if (useConnectionStore.getState().connected) requestTimeline();
  return () => {
    cancel();
    stop();
    stopWatching();
    stopFollowing();
    stopFollowingProject();
    disconnect();
  };
}

/** Live test window: registered as a viewer while open, deregistered when it goes. */
export function mountTestLiveLink(): () => void {
  const stopFollowing = followStoredTokens();
  // After a reconnect the Engine's view state must replace what this window saw before.
  const stopWatching = whenLinkCloses(() => useTestLiveStore.getState().linkLost());
  const cancel = connectAfterTokens();
  const renew = setInterval(sendTaViewOpen, TA_VIEW_REFRESH_MS);
  const onUnload = () => sendTaViewClosed();
  window.addEventListener("pagehide", onUnload);
  return () => {
    clearInterval(renew);
    window.removeEventListener("pagehide", onUnload);
    cancel();
    stopFollowing();
    stopWatching();
    sendTaViewClosed();
    disconnect();
  };
}
