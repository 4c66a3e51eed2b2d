// Bringing a search hit into the loaded chat: older pages are requested until the message is
// there, the chat has nothing more, or the page budget is spent. Each next page is asked for as
// soon as the last one arrives, from its oldest message, and the pages are prepended together at
// the end: a hit far back costs round trips, not a drawn list per page.
export const FIND_PAGE_SIZE = 200;
/**
 * Pages asked for first: ten times fewer round trips. An Engine that does not answer one in time
 * is asked for pages of `FIND_PAGE_SIZE` from there on.
 */
export const FIND_LARGE_PAGE_SIZE = 2000;
export const FIND_MAX_PAGES = 12;
export const FIND_PAGE_WAIT_MS = 4000;
export const FIND_HIGHLIGHT_MS = 2200;

export interface PageCursor {
  id: string;
  createdAt: string;
}

export interface ArrivedPage {
  /** Oldest first, as the Engine sends them. */
  messages: ReadonlyArray<PageCursor>;
  hasMore: boolean;
}

export interface JumpDeps<P extends ArrivedPage = ArrivedPage> {
  isLoaded: (id: string) => boolean;
  hasMore: () => boolean;
  /** The oldest message held, where paging starts. */
  oldest: () => PageCursor | undefined;
  /** Asks for the page before `cursor`; false when there is nothing to page from. */
  requestPage: (cursor: PageCursor, limit: number) => boolean;
  /** The next page as it arrives (not yet in the list), or null after `ms` without one. */
  nextPage: (ms: number) => Promise<P | null>;
  /** The size asked for first (`FIND_LARGE_PAGE_SIZE` unless given). */
  firstPageSize?: number;
  /** Puts the pages taken into the list in one step; newest first, as they were asked for. */
  applyPages: (pages: P[]) => void;
}

/** Pages in older messages; true when the message is loaded at the end. */
export async function pageUntilLoaded<P extends ArrivedPage>(
  id: string,
  deps: JumpDeps<P>,
): Promise<boolean> {
  if (deps.isLoaded(id)) return true;
  const taken: P[] = [];
  let cursor = deps.oldest();
  let more = deps.hasMore();
  let limit = deps.firstPageSize ?? FIND_LARGE_PAGE_SIZE;
  let pages = 0;
  let found = false;
  while (!found && more && cursor !== undefined && pages < FIND_MAX_PAGES) {
    if (!deps.requestPage(cursor, limit)) break;
    let page = await deps.nextPage(FIND_PAGE_WAIT_MS);
    // A large page answered late, after the ordinary size was asked for from the same place.
    while (page !== null && page.messages.length > limit)
      page = await deps.nextPage(FIND_PAGE_WAIT_MS);
    if (page === null) {
      // No answer to a large page: ask again in the ordinary size; none to that either, stop.
      if (limit === FIND_PAGE_SIZE) break;
      limit = FIND_PAGE_SIZE;
      continue;
    }
    taken.push(page);
    pages += 1;
    found = page.messages.some((m) => m.id === id);
    more = page.hasMore;
    cursor = page.messages[0] ?? undefined;
  }
  if (taken.length > 0) deps.applyPages(taken);
  return deps.isLoaded(id);
}

/** The query's occurrences in a snippet, as plain and marked pieces. */
export function markQuery(snippet: string, query: string): Array<{ text: string; hit: boolean }> {
  const needle = query.trim().toLowerCase();
  if (needle === "") return [{ text: snippet, hit: false }];
  const pieces: Array<{ text: string; hit: boolean }> = [];
  const lower = snippet.toLowerCase();
  let from = 0;
  for (let at = lower.indexOf(needle); at >= 0; at = lower.indexOf(needle, from)) {
    if (at > from) pieces.push({ text: snippet.slice(from, at), hit: false });
    pieces.push({ text: snippet.slice(at, at + needle.length), hit: true });
    from = at + needle.length;
  }
  if (from < snippet.length) pieces.push({ text: snippet.slice(from), hit: false });
  return pieces;
}

export function findStatus(state: {
  query: string;
  jumping: boolean;
  searching: boolean;
  results: readonly unknown[];
  activeIndex: number;
}): string {
  if (state.jumping) return "Loading…";
  if (state.searching) return "Searching…";
  if (state.query.trim() === "") return "";
  if (state.results.length === 0) return "No matches";
  return `${state.activeIndex + 1} of ${state.results.length}`;
}

export function stepIndex(current: number, count: number, delta: 1 | -1): number {
  if (count === 0) return -1;
  if (current < 0) return delta === 1 ? 0 : count - 1;
  return (current + delta + count) % count;
}
