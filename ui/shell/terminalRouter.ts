// Sends the host's terminal events to the pane they belong to. One subscription
// per window; events for panes that are not listening are dropped, and their
// output acknowledged, so that the host does not hold the shell back for them.
import { invoke, listen } from "./host";

export interface PaneCallbacks {
  data: (bytes: Uint8Array) => void;
  exit: (code: number) => void;
}

const routes = new Map<string, PaneCallbacks>();
let subscribed = false;

function subscribe(): void {
  if (subscribed) return;
  subscribed = true;
  listen<{ id?: unknown; data?: unknown }>("terminal:data", (payload) => {
    if (!(payload.data instanceof Uint8Array)) return;
    const id = String(payload.id);
    const route = routes.get(id);
    if (route) route.data(payload.data);
    else invoke("terminal_ack", { id, bytes: payload.data.length }).catch(() => undefined);
  });
  listen<{ id?: unknown; code?: unknown }>("terminal:exit", (payload) => {
    const route = routes.get(String(payload.id));
    route?.exit(typeof payload.code === "number" ? payload.code : 0);
  });
}

export function routePane(paneId: string, callbacks: PaneCallbacks): () => void {
  subscribe();
  routes.set(paneId, callbacks);
  return () => {
    if (routes.get(paneId) === callbacks) routes.delete(paneId);
  };
}

/** Forgets the subscription, for tests that swap the host transport. */
export function resetTerminalRouterForTesting(): void {
  routes.clear();
  subscribed = false;
}
