// The link's life in each kind of window, for the window roots to call on
// mount; each returns the routine to call on unmount.
import { loadTokens } from "../platform/tokenStorage";
import { useVersionsStore } from "../workspace/versionsStore";
import { useConnectionStore } from "./connectionStore";
import { connect, disconnect } from "./engineLink";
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

/** Main window: connected while the application root is mounted. */
export function mountMainLink(): () => void {
  const cancel = connectAfterTokens();
  return () => {
    cancel();
    disconnect();
  };
}

/** Versions window: asks for the timeline every time the link becomes connected. */
export function mountVersionsLink(): () => void {
  const requestTimeline = () => {
    useVersionsStore.getState().requestTimeline();
    sendRewindTimelineRequest();
  };
  const stop = useConnectionStore.subscribe((state, previous) => {
    if (state.connected && !previous.connected) requestTimeline();
  });
  const cancel = connectAfterTokens();
  if (useConnectionStore.getState().connected) requestTimeline();
  return () => {
    cancel();
    stop();
    disconnect();
  };
}

/** Live test window: registered as a viewer while open, deregistered when it goes. */
export function mountTestLiveLink(): () => void {
  const cancel = connectAfterTokens();
  const renew = setInterval(sendTaViewOpen, TA_VIEW_REFRESH_MS);
  const onUnload = () => sendTaViewClosed();
  window.addEventListener("pagehide", onUnload);
  return () => {
    clearInterval(renew);
    window.removeEventListener("pagehide", onUnload);
    cancel();
    sendTaViewClosed();
    disconnect();
  };
}
