// Bringing a search hit into the loaded chat: older pages are requested until
// the message is there, the chat has nothing more, or the page budget is spent.
export const FIND_PAGE_SIZE = 200;
export const FIND_MAX_PAGES = 12;
export const FIND_PAGE_WAIT_MS = 4000;
export const FIND_HIGHLIGHT_MS = 2200;

export interface JumpDeps {
  isLoaded: (id: string) => boolean;
  hasMore: () => boolean;
  /** Asks for the next older page; false when there is nothing to page from. */
  loadOlder: () => boolean;
  /** Resolves when the list or its "more" flag changes, or after `ms`. */
  waitForChange: (ms: number) => Promise<void>;
}

/** Pages in older messages; true when the message is loaded at the end. */
export async function pageUntilLoaded(id: string, deps: JumpDeps): Promise<boolean> {
  let pages = 0;
  while (!deps.isLoaded(id) && deps.hasMore() && pages < FIND_MAX_PAGES) {
    if (!deps.loadOlder()) break;
    pages += 1;
    await deps.waitForChange(FIND_PAGE_WAIT_MS);
  }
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
