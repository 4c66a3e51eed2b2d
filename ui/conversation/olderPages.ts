// Older pages of a chat taken as they arrive by whoever is collecting them (a find jump), instead
// of each being prepended on its own: the collector learns the next cursor at once and can
// prepend all its pages in one step, so the list draws once.
import type { Message } from "./messageModel";

export type ChatScope = "main" | "designer";

export interface OlderPage {
  messages: Message[];
  hasMore: boolean;
}

type Taker = (page: OlderPage) => void;

// One collector at most per chat; each window has its own.
const takers = new Map<ChatScope, Taker>();

/** Hands an arrived page to the chat's collector; false when nobody collects (apply it as usual). */
export function offerOlderPage(scope: ChatScope, page: OlderPage): boolean {
  const take = takers.get(scope);
  if (take === undefined) return false;
  take(page);
  return true;
}

export interface PageCollection {
  /** The next page to arrive, or null when none came within `ms`. */
  next: (ms: number) => Promise<OlderPage | null>;
  /** Ends the collection: pages arriving later are applied as usual. */
  close: () => void;
}

/** Starts collecting the chat's older pages; a collection already running stops receiving. */
export function collectOlderPages(scope: ChatScope): PageCollection {
  const unread: OlderPage[] = [];
  let waiting: ((page: OlderPage | null) => void) | null = null;
  const take: Taker = (page) => {
    if (waiting === null) unread.push(page);
    else waiting(page);
  };
  takers.set(scope, take);
  return {
    next: (ms) =>
      new Promise((resolve) => {
        const ready = unread.shift();
        if (ready !== undefined) return resolve(ready);
        const timer = setTimeout(() => {
          waiting = null;
          resolve(null);
        }, ms);
        waiting = (page) => {
          clearTimeout(timer);
          waiting = null;
          resolve(page);
        };
      }),
    close: () => {
      if (takers.get(scope) === take) takers.delete(scope);
      waiting?.(null);
    },
  };
}
