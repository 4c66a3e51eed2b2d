// What the find bar does beyond holding its state: the debounced search and
// the jump to a hit, paging older messages in when needed.
import {
  sendLoadMoreDesignerMessages,
  sendLoadMoreMessages,
  sendMessageSearch,
} from "../engine/engineLink";
import { useProjectStore } from "../platform/projectStore";
import { useConversationStore } from "./conversationStore";
import { useDesignerConversationStore } from "./designerConversationStore";
import { FIND_HIGHLIGHT_MS, FIND_PAGE_SIZE, pageUntilLoaded } from "./findJump";
import { useFindStore } from "./findStore";

export const FIND_DEBOUNCE_MS = 180;

let searchTimer: ReturnType<typeof setTimeout> | null = null;
let highlightTimer: ReturnType<typeof setTimeout> | null = null;
let jumpToken = 0;

/** Sets the query and sends it once typing has paused. */
export function typeFindQuery(query: string): void {
  const find = useFindStore.getState();
  find.setQuery(query);
  if (searchTimer !== null) clearTimeout(searchTimer);
  searchTimer = setTimeout(() => {
    searchTimer = null;
    const state = useFindStore.getState();
    const trimmed = state.query.trim();
    if (!state.open || trimmed === "") return;
    state.setSearching(true);
    sendMessageSearch(trimmed, state.scope);
  }, FIND_DEBOUNCE_MS);
}

export function closeFindBar(): void {
  if (searchTimer !== null) clearTimeout(searchTimer);
  searchTimer = null;
  jumpToken += 1;
  useFindStore.getState().closeFind();
}

function storeFor(scope: "main" | "designer") {
  return scope === "main" ? useConversationStore : useDesignerConversationStore;
}

function waitForChange(scope: "main" | "designer", ms: number): Promise<void> {
  const store = storeFor(scope);
  return new Promise((resolve) => {
    const before = store.getState();
    let unsubscribe = () => {};
    const timer = setTimeout(() => {
      unsubscribe();
      resolve();
    }, ms);
    unsubscribe = store.subscribe((state) => {
      if (
        state.messages.length !== before.messages.length ||
        state.hasMoreMessages !== before.hasMoreMessages
      ) {
        clearTimeout(timer);
        unsubscribe();
        resolve();
      }
    });
  });
}

function scrollToMessage(id: string): void {
  const row = Array.from(document.querySelectorAll("[data-message-id]")).find(
    (element) => element.getAttribute("data-message-id") === id,
  );
  if (row !== undefined && typeof row.scrollIntoView === "function") {
    row.scrollIntoView({ block: "center", behavior: "smooth" });
  }
}

/** Selects result `index` and brings its message into view. */
export async function jumpToResult(index: number): Promise<void> {
  const find = useFindStore.getState();
  const result = find.results[index];
  if (result === undefined) return;
  find.setActiveIndex(index);
  const scope = find.scope;
  const store = storeFor(scope);
  const token = ++jumpToken;
  find.setJumping(true);
  const loaded = await pageUntilLoaded(result.id, {
    isLoaded: (id) => store.getState().messages.some((m) => m.id === id),
    hasMore: () => store.getState().hasMoreMessages,
    loadOlder: () => {
      const oldest = store.getState().messages[0];
      if (oldest === undefined) return false;
      if (scope === "designer") {
        sendLoadMoreDesignerMessages(oldest.id, oldest.createdAt, FIND_PAGE_SIZE);
        return true;
      }
      const projectId = useProjectStore.getState().selectedProjectId;
      if (!projectId) return false;
      sendLoadMoreMessages(projectId, oldest.id, oldest.createdAt, FIND_PAGE_SIZE);
      return true;
    },
    waitForChange: (ms) => waitForChange(scope, ms),
  });
  // A newer jump or a closed bar takes over.
  if (token !== jumpToken) return;
  useFindStore.getState().setJumping(false);
  if (!loaded) return;
  scrollToMessage(result.id);
  useFindStore.getState().setHighlight(result.id);
  if (highlightTimer !== null) clearTimeout(highlightTimer);
  highlightTimer = setTimeout(() => {
    highlightTimer = null;
    if (useFindStore.getState().highlightId === result.id)
      useFindStore.getState().setHighlight(null);
  }, FIND_HIGHLIGHT_MS);
}
