import { useSyncExternalStore } from "react";
import { supportNavigation, type SupportPopout } from "./supportNavigation";

let last: SupportPopout = supportNavigation.get().getState();

function snapshot(): SupportPopout {
  const next = supportNavigation.get().getState();
  if (next.poppedOut !== last.poppedOut || next.activeChatId !== last.activeChatId) last = next;
  return last;
}

function subscribe(listener: () => void): () => void {
  let stop = supportNavigation.get().subscribe(listener);
  const stopInstall = supportNavigation.onInstall(() => {
    stop();
    stop = supportNavigation.get().subscribe(listener);
    listener();
  });
  return () => {
    stop();
    stopInstall();
  };
}

/** The support pop-out state, for views. */
export function useSupportPopout(): SupportPopout {
  return useSyncExternalStore(subscribe, snapshot);
}
