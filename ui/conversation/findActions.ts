// What the find bar does beyond holding its state: the debounced search and
// the jump to a hit, paging older messages in when needed.
import {
  sendLoadMoreDesignerMessages,
  sendLoadMoreMessages,
  sendMessageSearch,
} from "../engine/engineLink";
import { useProjectStore } from "../platform/projectStore";
import { eachProjectEnd, projectScope, Scope, slotKey } from "../shell/scopes";
import { useConversationStore } from "./conversationStore";
import { useDesignerConversationStore } from "./designerConversationStore";
import { FIND_HIGHLIGHT_MS, FIND_PAGE_SIZE, FIND_PAGE_WAIT_MS, pageUntilLoaded } from "./findJump";
import { useFindStore } from "./findStore";
import type { Message } from "./messageModel";
import { collectOlderPages } from "./olderPages";

export const FIND_DEBOUNCE_MS = 180;

/**
 * The find bar's work belongs to the project it searches: its search timer, highlight timer
 * and the jump under way end with the project (the bar is closed when the project changes),
 * and a jump ends when the bar closes or the next jump starts.
 */
const FIND = slotKey(() => ({
  cancelSearch: () => undefined as void,
  cancelHighlight: () => undefined as void,
  jump: null as Scope | null,
  /** The last jump's paging until it has taken the page it asked for last; null once it has. */
  paging: null as Promise<unknown> | null,
}));

const findWork = () => projectScope().slot(FIND);

/** Sets the query and sends it once typing has paused. */
export function typeFindQuery(query: string): void {
  const find = useFindStore.getState();
  find.setQuery(query);
  const work = findWork();
  work.cancelSearch();
  work.cancelSearch = projectScope().timeout(FIND_DEBOUNCE_MS, () => {
    const state = useFindStore.getState();
    const trimmed = state.query.trim();
    if (!state.open || trimmed === "") return;
    state.setSearching(true);
    sendMessageSearch(trimmed, state.scope);
  });
}

export function closeFindBar(): void {
  const work = findWork();
  work.cancelSearch();
  work.jump?.end();
  useFindStore.getState().closeFind();
}

// The bar closes when the project changes; what it was doing ended with the project's scope.
eachProjectEnd(() => {
  const find = useFindStore.getState();
  if (find.open || find.jumping) find.closeFind();
  if (find.jumping) find.setJumping(false);
});

function storeFor(scope: "main" | "designer") {
  return scope === "main" ? useConversationStore : useDesignerConversationStore;
}

/** Resolves once the chat has no older page on its way (at most after `ms`, or the jump's end). */
function untilNotPaging(scope: "main" | "designer", ms: number, jump: Scope): Promise<void> {
  const store = storeFor(scope);
  return new Promise((resolve) => {
    if (jump.ended || !store.getState().loadingMoreMessages) {
      resolve();
      return;
    }
    const done = () => {
      cancelTimer();
      unsubscribe();
      forget();
      resolve();
    };
    const cancelTimer = jump.timeout(ms, done);
    const unsubscribe = store.subscribe((state) => {
      if (!state.loadingMoreMessages) done();
    });
    const forget = jump.onEnd(done);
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

/** Selects result `index` and brings its message into view; one jump at a time. */
export async function jumpToResult(index: number): Promise<void> {
  const find = useFindStore.getState();
  const result = find.results[index];
  if (result === undefined) return;
  find.setActiveIndex(index);
  const scope = find.scope;
  const store = storeFor(scope);
  const work = findWork();
  work.jump?.end();
  const jump = new Scope("find jump", projectScope());
  work.jump = jump;
  find.setJumping(true);
  jump.onEnd(() => {
    if (work.jump === jump) work.jump = null;
    if (useFindStore.getState().jumping) useFindStore.getState().setJumping(false);
  });
  const project = projectScope();
  const page = async (): Promise<boolean> => {
    if (jump.ended) return false;
    const pages = collectOlderPages(scope);
    // The list asks for no pages of its own meanwhile.
    store.getState().setLoadingMoreMessages(true);
    try {
      return await pageUntilLoaded(result.id, {
        isLoaded: (id) => store.getState().messages.some((m) => m.id === id),
        hasMore: () => store.getState().hasMoreMessages,
        oldest: () => store.getState().messages[0],
        requestPage: (cursor, limit) => {
          // Ended: no more pages; the one on its way is still taken, so that no jump after
          // this one takes it for its own.
          if (jump.ended) return false;
          if (scope === "designer") {
            sendLoadMoreDesignerMessages(cursor.id, cursor.createdAt, limit);
            return true;
          }
          const projectId = useProjectStore.getState().selectedProjectId;
          if (!projectId) return false;
          sendLoadMoreMessages(projectId, cursor.id, cursor.createdAt, limit);
          return true;
        },
        nextPage: (ms) => pages.next(ms),
        // The designer's list draws every row it holds: its pages stay ordinary.
        firstPageSize: scope === "designer" ? FIND_PAGE_SIZE : undefined,
        applyPages: (taken) => {
          if (jump.ended) return;
          const older: Message[] = [];
          for (let i = taken.length - 1; i >= 0; i -= 1) older.push(...(taken[i]?.messages ?? []));
          const chat = store.getState();
          chat.prependMessages(older);
          chat.setHasMoreMessages(taken[taken.length - 1]?.hasMore ?? chat.hasMoreMessages);
        },
      });
    } finally {
      pages.close();
      // Another project's chat has its own paging.
      if (projectScope() === project) store.getState().setLoadingMoreMessages(false);
    }
  };
  // After the jump before this one has taken its last page, and any page the list asked for.
  const previous = work.paging;
  const run =
    previous === null && !store.getState().loadingMoreMessages
      ? page()
      : (async () => {
          await previous;
          await untilNotPaging(scope, FIND_PAGE_WAIT_MS, jump);
          return page();
        })();
  const paging = run.catch(() => false);
  work.paging = paging;
  void paging.then(() => {
    if (work.paging === paging) work.paging = null;
  });
  const ended = new Promise<false>((resolve) => jump.onEnd(() => resolve(false)));
  const loaded = await Promise.race([run, ended]);
  // A newer jump, a closed bar or another project took over.
  if (jump.ended) return;
  jump.end();
  if (!loaded) return;
  // Highlighted first: a hit far back is drawn with the rows around it, then brought into view.
  useFindStore.getState().setHighlight(result.id);
  scrollToMessage(result.id);
  work.cancelHighlight();
  work.cancelHighlight = projectScope().timeout(FIND_HIGHLIGHT_MS, () => {
    if (useFindStore.getState().highlightId === result.id)
      useFindStore.getState().setHighlight(null);
  });
}
