// The link's life in each kind of window, for the window roots to call on
// mount; each returns the routine to call on unmount.
import { useVersionsStore } from "../workspace/versionsStore";
import { useConnectionStore } from "./connectionStore";
import { connect, disconnect } from "./engineLink";
import { sendRewindTimelineRequest, sendTaViewClosed, sendTaViewOpen } from "./outbound";

/** The live test window renews its viewer registration this often. */
export const TA_VIEW_REFRESH_MS = 15000;

/** Main window: connected while the application root is mounted. */
export function mountMainLink(): () => void {
  connect();
  return disconnect;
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
  connect();
  if (useConnectionStore.getState().connected) requestTimeline();
  return () => {
    stop();
    disconnect();
  };
}

/** Live test window: registered as a viewer while open, deregistered when it goes. */
export function mountTestLiveLink(): () => void {
  connect();
  const renew = setInterval(sendTaViewOpen, TA_VIEW_REFRESH_MS);
  const onUnload = () => sendTaViewClosed();
  window.addEventListener("pagehide", onUnload);
  return () => {
    clearInterval(renew);
    window.removeEventListener("pagehide", onUnload);
    sendTaViewClosed();
    disconnect();
  };
}
