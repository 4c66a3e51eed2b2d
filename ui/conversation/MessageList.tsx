// The chat's scrolling message list: rows, checkpoints, paging, keep-tail and
// the notices after the last message.
import "./messageList.css";
import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  useSyncExternalStore,
  type ReactNode,
} from "react";
import { useConversationStore } from "./conversationStore";
import { useFindStore } from "./findStore";
import { useProjectStore } from "../platform/projectStore";
import { sendLoadCompactSegment, sendLoadMoreMessages } from "../engine/engineLink";
import type { CompactCheckpoint } from "./conversationStoreFactory";
import type { Message } from "./messageModel";
import { ownEntry } from "../engine/records";
import { MessageRow } from "./MessageRow";
import { AgentStatusLine } from "./AgentStatusLine";
import { ChatNotices } from "./ChatNotices";
import { KEEP_TAIL, shouldKeepTail } from "./rows";
import { DRAW_STEP, hitWindow, PREPEND_DRAWN_AT_ONCE } from "./drawnRows";
import { onlyStreamingTextChanged } from "./streamingText";
import { checkpointChipText, checkpointDepthTitle, fillPct } from "./compaction";
import { usePreviewStore } from "./previewStore";
import { FilePreviewModal } from "../workspace/summary/FilePreviewModal";
import { onOverlayEscape } from "./overlayEscape";

export const INITIAL_SKELETON_ROWS = 8;
export const PAGING_SKELETON_ROWS = 25;
export const SEGMENT_SKELETON_ROWS = 2;
export const PAGING_MARGIN_PX = 300;
export { DRAW_STEP };

export function Skeletons({ count }: { count: number }) {
  return (
    <div className="skeletons" aria-hidden="true">
      {Array.from({ length: count }, (_, i) => (
        <div key={i} className="skeleton-row">
          <div className="skeleton-line short" />
          <div className="skeleton-line" />
        </div>
      ))}
    </div>
  );
}

function Rows({
  messages,
  streamingId,
  revealId,
  highlightId,
  onRevealDone,
}: {
  messages: Message[];
  streamingId: string | null;
  revealId: string | null;
  highlightId: string | null;
  onRevealDone: (id: string) => void;
}) {
  return (
    <>
      {messages.map((message) => (
        <MessageRow
          key={message.id}
          message={message}
          streaming={message.id === streamingId}
          reveal={message.id === revealId}
          highlighted={message.id === highlightId}
          onRevealDone={onRevealDone}
        />
      ))}
    </>
  );
}

function CheckpointView({
  checkpoint,
  onToggle,
}: {
  checkpoint: CompactCheckpoint;
  onToggle: (c: CompactCheckpoint) => void;
}) {
  const compacts = useConversationStore((s) => s.compacts);
  const expanded = useConversationStore(
    (s) => ownEntry(s.expandedCompacts, checkpoint.id) === true,
  );
  const segment = useConversationStore((s) => ownEntry(s.compactSegments, checkpoint.id));
  const loading = useConversationStore((s) => ownEntry(s.loadingSegments, checkpoint.id) === true);
  const highlightId = useFindStore((s) => s.highlightId);
  const parent = checkpoint.parentId
    ? compacts.find((c) => c.id === checkpoint.parentId)
    : undefined;
  const marks = Math.min(5, Math.max(1, checkpoint.depth));
  return (
    <div className="checkpoint">
      <div className="checkpoint-chip">
        <span className="checkpoint-stack" title={checkpointDepthTitle(checkpoint.depth)}>
          {Array.from({ length: marks }, (_, i) => (
            <span key={i} className="checkpoint-mark" />
          ))}
        </span>
        <span>{checkpointChipText(checkpoint.coversCount, checkpoint.depth)}</span>
        <button
          type="button"
          className="checkpoint-toggle"
          aria-expanded={expanded}
          onClick={() => onToggle(checkpoint)}
        >
          {expanded ? "Hide" : "Show"}
        </button>
      </div>
      {expanded && (
        <div className="checkpoint-segment">
          {parent ? (
            <CheckpointView checkpoint={parent} onToggle={onToggle} />
          ) : (
            <div className="checkpoint-earlier">— earlier messages —</div>
          )}
          {loading || !segment ? (
            <Skeletons count={SEGMENT_SKELETON_ROWS} />
          ) : (
            <Rows
              messages={segment}
              streamingId={null}
              revealId={null}
              highlightId={highlightId}
              onRevealDone={noop}
            />
          )}
        </div>
      )}
    </div>
  );
}

const noop = () => undefined;

/** The main conversation's compaction in progress; also shown over the developer dock. */
export function CompactionCard() {
  const compaction = useConversationStore((s) => s.compaction);
  if (!compaction) return null;
  const models = Object.keys(compaction.models);
  return (
    <div className="compaction-card" role="status">
      <div className="compaction-title">
        {compaction.done ? "Context compacted" : "Compacting context…"}
      </div>
      {models.map((model) => {
        const done = compaction.doneModels !== null && model in compaction.doneModels;
        const pct = fillPct(done ? compaction.doneModels?.[model] : compaction.models[model]) ?? 0;
        return (
          <div key={model} className={`compaction-gauge${done ? " done" : ""}`}>
            <span className="compaction-model">{model}</span>
            <span
              className="compaction-bar"
              role="meter"
              aria-label={`${model} context`}
              aria-valuenow={pct}
              aria-valuemin={0}
              aria-valuemax={100}
            >
              <span className="compaction-fill" style={{ width: `${pct}%` }} />
              <span className="compaction-target" style={{ left: `${compaction.targetPct}%` }} />
            </span>
            <span className="compaction-pct">{pct}%</span>
          </div>
        );
      })}
    </div>
  );
}

function FilePreview() {
  const target = usePreviewStore((s) => s.target);
  const close = usePreviewStore((s) => s.close);
  return <FilePreviewModal file={target} onClose={close} />;
}

interface MenuState {
  x: number;
  y: number;
  selection: string;
}

function TextMenu({
  menu,
  getList,
  onClose,
}: {
  menu: MenuState;
  getList: () => HTMLElement | null;
  onClose: () => void;
}) {
  useEffect(() => {
    const close = () => onClose();
    window.addEventListener("click", close);
    window.addEventListener("blur", close);
    const stopEscape = onOverlayEscape(close);
    return () => {
      window.removeEventListener("click", close);
      window.removeEventListener("blur", close);
      stopEscape();
    };
  }, [onClose]);
  const copy = () => {
    void navigator.clipboard?.writeText(menu.selection).catch(() => undefined);
    onClose();
  };
  const selectAll = () => {
    const selection = window.getSelection();
    const list = getList();
    if (list && selection) {
      const range = document.createRange();
      range.selectNodeContents(list);
      selection.removeAllRanges();
      selection.addRange(range);
    }
    onClose();
  };
  return (
    <div className="context-menu" role="menu" style={{ left: menu.x, top: menu.y }}>
      {menu.selection && (
        <button type="button" role="menuitem" onClick={copy}>
          Copy
        </button>
      )}
      <button type="button" role="menuitem" onClick={selectAll}>
        Select All
      </button>
    </div>
  );
}

/**
 * A find jump and its highlighted hit own the view: following the bottom or keeping only
 * the tail would take the reader away from the hit, or drop it from the list.
 */
function findHoldsView(): boolean {
  const find = useFindStore.getState();
  return find.jumping || find.highlightId !== null;
}

interface Listed {
  messages: Message[];
  streamingId: string | null;
}

/**
 * The messages to draw. Tokens that only lengthen the streaming text keep the previous list:
 * the reveal reads that text from the store itself, and a render per token would cost more
 * than everything else while a reply streams.
 */
function useListedMessages(): Listed {
  const listed = useRef<Listed | null>(null);
  const snapshot = useCallback((): Listed => {
    const { messages, streamingMessageId } = useConversationStore.getState();
    const previous = listed.current;
    if (
      previous &&
      previous.streamingId === streamingMessageId &&
      (previous.messages === messages ||
        onlyStreamingTextChanged(previous.messages, messages, streamingMessageId))
    ) {
      return previous;
    }
    listed.current = { messages, streamingId: streamingMessageId };
    return listed.current;
  }, []);
  return useSyncExternalStore(useConversationStore.subscribe, snapshot);
}

/** A block's words as they read, its paragraphs and items apart. */
function spokenText(block: Element): string {
  const parts: string[] = [];
  const walker = document.createTreeWalker(block, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node !== null; node = walker.nextNode()) {
    parts.push(node.nodeValue ?? "");
  }
  return parts.join(" ").replace(/\s+/g, " ").trim();
}

export function MessageList() {
  const { messages, streamingId } = useListedMessages();
  const hasMore = useConversationStore((s) => s.hasMoreMessages);
  const loadingMore = useConversationStore((s) => s.loadingMoreMessages);
  const initialLoading = useConversationStore((s) => s.initialLoading);
  const compacts = useConversationStore((s) => s.compacts);
  const compaction = useConversationStore((s) => s.compaction);
  const highlightId = useFindStore((s) => s.highlightId);

  // Rows drawn run from `firstDrawnId` (the first held when null) to `lastDrawnId` (the last
  // held when null). Rows above are drawn as the reader scrolls up; rows below only exist after
  // a find jump far back, which draws the rows around its hit, and are drawn as the reader
  // scrolls down.
  const [firstDrawnId, setFirstDrawnId] = useState<string | null>(null);
  const [lastDrawnId, setLastDrawnId] = useState<string | null>(null);
  const [held, setHeld] = useState({
    count: messages.length,
    firstId: messages[0]?.id,
    lastId: messages.at(-1)?.id,
  });
  // Set when the reader's own new message brings the view back to the end.
  const [backToEnd, setBackToEnd] = useState(false);
  if (messages.length !== held.count) {
    const last = messages.at(-1);
    setHeld({ count: messages.length, firstId: messages[0]?.id, lastId: last?.id });
    if (
      lastDrawnId !== null &&
      last !== undefined &&
      last.id !== held.lastId &&
      last.role === "user" &&
      !findHoldsView()
    ) {
      // The reader wrote from far back in the history: back to the end, where keep-tail pages
      // the rows in between out again.
      setFirstDrawnId(messages[Math.max(0, messages.length - DRAW_STEP)]?.id ?? null);
      setLastDrawnId(null);
      setBackToEnd(true);
    } else if (held.count === 0 && messages.length > DRAW_STEP) {
      setFirstDrawnId(messages[messages.length - DRAW_STEP]?.id ?? null);
    } else if (
      firstDrawnId === null &&
      held.firstId !== undefined &&
      messages.length - held.count > PREPEND_DRAWN_AT_ONCE &&
      messages[0]?.id !== held.firstId
    ) {
      // Many older rows at once (a find jump's pages): drawn as the reader comes near them.
      setFirstDrawnId(held.firstId);
    }
  }
  let drawFrom = firstDrawnId === null ? 0 : messages.findIndex((m) => m.id === firstDrawnId);
  if (firstDrawnId !== null && drawFrom < 0) {
    setFirstDrawnId(null);
    drawFrom = 0;
  }
  let drawTo =
    lastDrawnId === null ? messages.length : messages.findIndex((m) => m.id === lastDrawnId) + 1;
  if (lastDrawnId !== null && drawTo <= drawFrom) {
    setLastDrawnId(null);
    drawTo = messages.length;
  }

  // A find hit outside the drawn rows: draw the rows around it, and bring it into view once drawn.
  const [windowedFor, setWindowedFor] = useState<string | null>(null);
  const [scrollToId, setScrollToId] = useState<string | null>(null);
  if (highlightId !== windowedFor) {
    setWindowedFor(highlightId);
    if (highlightId === null) setScrollToId(null);
    const hit = highlightId === null ? -1 : messages.findIndex((m) => m.id === highlightId);
    if (hit >= 0 && (hit < drawFrom || hit >= drawTo)) {
      const around = hitWindow(hit, drawFrom, drawTo, messages.length);
      drawFrom = around.from;
      drawTo = around.to;
      setFirstDrawnId(drawFrom === 0 ? null : (messages[drawFrom]?.id ?? null));
      setLastDrawnId(drawTo >= messages.length ? null : (messages[drawTo - 1]?.id ?? null));
      setScrollToId(highlightId);
    }
  }
  const drawn = useMemo(
    () => (drawFrom > 0 || drawTo < messages.length ? messages.slice(drawFrom, drawTo) : messages),
    [messages, drawFrom, drawTo],
  );
  const drawFromRef = useRef(drawFrom);
  const drawToRef = useRef(drawTo);
  useLayoutEffect(() => {
    drawFromRef.current = drawFrom;
    drawToRef.current = drawTo;
  });

  const listRef = useRef<HTMLDivElement>(null);
  const sentinelRef = useRef<HTMLDivElement>(null);
  const bottomSentinelRef = useRef<HTMLDivElement>(null);
  const [lastStreamedId, setLastStreamedId] = useState<string | null>(null);
  const [menu, setMenu] = useState<MenuState | null>(null);
  const firstIdRef = useRef<string | null>(null);
  const anchorRef = useRef<number | null>(null);

  // The last streamed message keeps revealing after its stream ends.
  if (streamingId !== null && streamingId !== lastStreamedId) setLastStreamedId(streamingId);
  const revealId = streamingId ?? lastStreamedId;
  // A reply is announced once, as drawn, when it has settled: the log itself is not live,
  // or every word that grows the last paragraph would have it read out again.
  const [settledId, setSettledId] = useState<string | null>(null);
  const [spoken, setSpoken] = useState("");
  const onRevealDone = useCallback((id: string) => {
    setLastStreamedId((current) => (current === id ? null : current));
    setSettledId(id);
  }, []);
  // Read once the settled row has been drawn in full.
  useEffect(() => {
    if (settledId === null) return;
    const row = [
      ...(listRef.current?.querySelectorAll<HTMLElement>("[data-message-id]") ?? []),
    ].find((r) => r.dataset.messageId === settledId);
    const text = [...(row?.querySelectorAll(".text-block") ?? [])].map(spokenText).join(" ").trim();
    if (text !== "") setSpoken(text);
    setSettledId(null);
  }, [settledId]);

  // Where the first row sat in view when paging began, so that it stays there.
  const pageAnchorRef = useRef<{ id: string; top: number } | null>(null);
  const rowTop = useCallback((id: string): number | null => {
    const list = listRef.current;
    if (!list) return null;
    const row = [...list.querySelectorAll<HTMLElement>("[data-message-id]")].find(
      (r) => r.dataset.messageId === id,
    );
    if (!row) return null;
    return row.getBoundingClientRect().top - list.getBoundingClientRect().top;
  }, []);

  const loadOlder = useCallback(() => {
    const state = useConversationStore.getState();
    const from = drawFromRef.current;
    const firstDrawn = state.messages[from];
    if (from > 0 && firstDrawn && !state.loadingMoreMessages) {
      // Held but not drawn yet: draw the next rows, no Engine round trip.
      const top = rowTop(firstDrawn.id);
      pageAnchorRef.current = top === null ? null : { id: firstDrawn.id, top };
      const next = Math.max(0, from - DRAW_STEP);
      setFirstDrawnId(next === 0 ? null : (state.messages[next]?.id ?? null));
      return;
    }
    const projectId = useProjectStore.getState().selectedProjectId;
    const first = state.messages[0];
    if (!state.hasMoreMessages || state.loadingMoreMessages || !projectId || !first) return;
    const top = rowTop(first.id);
    pageAnchorRef.current = top === null ? null : { id: first.id, top };
    state.setLoadingMoreMessages(true);
    sendLoadMoreMessages(projectId, first.id, first.createdAt);
  }, [rowTop]);

  // Held rows below the drawn ones: the next few, drawn below what the reader sees.
  const drawNewer = useCallback(() => {
    const messages = useConversationStore.getState().messages;
    const to = drawToRef.current;
    if (to >= messages.length) return;
    const next = Math.min(messages.length, to + DRAW_STEP);
    setLastDrawnId(next >= messages.length ? null : (messages[next - 1]?.id ?? null));
  }, []);

  const near = useCallback((sentinel: HTMLElement | null) => {
    const list = listRef.current;
    if (!list || !sentinel) return false;
    const box = list.getBoundingClientRect();
    const rect = sentinel.getBoundingClientRect();
    return rect.bottom >= box.top - PAGING_MARGIN_PX && rect.top <= box.bottom + PAGING_MARGIN_PX;
  }, []);

  const onScroll = useCallback(() => {
    const list = listRef.current;
    if (!list) return;
    const state = useConversationStore.getState();
    const distance = list.scrollHeight - list.scrollTop - list.clientHeight;
    const atEnd = drawToRef.current >= state.messages.length;
    if (
      atEnd &&
      !findHoldsView() &&
      shouldKeepTail(state.messages.length, distance, state.loadingMoreMessages)
    ) {
      state.keepTailMessages(KEEP_TAIL);
      state.setHasMoreMessages(true);
      return;
    }
    if (near(sentinelRef.current)) loadOlder();
    if (!atEnd && near(bottomSentinelRef.current)) drawNewer();
  }, [loadOlder, drawNewer, near]);

  // Pages in when the sentinel comes near without a scroll (a short list).
  useEffect(() => {
    const sentinel = sentinelRef.current;
    const bottom = bottomSentinelRef.current;
    const list = listRef.current;
    if ((!sentinel && !bottom) || !list || typeof IntersectionObserver === "undefined") return;
    const observer = new IntersectionObserver(
      (entries) => {
        for (const entry of entries) {
          if (!entry.isIntersecting) continue;
          if (entry.target === bottom) drawNewer();
          else loadOlder();
        }
      },
      { root: list, rootMargin: `${PAGING_MARGIN_PX}px 0px ${PAGING_MARGIN_PX}px 0px` },
    );
    if (sentinel) observer.observe(sentinel);
    if (bottom) observer.observe(bottom);
    return () => observer.disconnect();
  }, [hasMore, loadingMore, loadOlder, drawNewer, drawFrom, drawTo]);

  // Older messages prepended: the previous first message keeps its place in view
  // (at the top when paging began without one).
  useLayoutEffect(() => {
    const list = listRef.current;
    const previous = firstIdRef.current;
    const first = drawn[0]?.id ?? null;
    firstIdRef.current = first;
    const anchor = pageAnchorRef.current;
    if (!list || !previous || previous === first) return;
    if (!drawn.some((m) => m.id === previous)) return;
    pageAnchorRef.current = null;
    const top = rowTop(previous);
    if (top === null) return;
    list.scrollTop += top - (anchor?.id === previous ? anchor.top : 0);
  }, [drawn, rowTop]);

  // A find hit just drawn around: into the middle of the view.
  const scrolledToRef = useRef<string | null>(null);
  useLayoutEffect(() => {
    // The next jump to the same hit is brought into view again.
    if (scrollToId === null) scrolledToRef.current = null;
    if (scrollToId === null || scrolledToRef.current === scrollToId) return;
    const rows = listRef.current?.querySelectorAll<HTMLElement>("[data-message-id]") ?? [];
    const row = [...rows].find((r) => r.dataset.messageId === scrollToId);
    if (!row) return;
    scrolledToRef.current = scrollToId;
    if (typeof row.scrollIntoView === "function") row.scrollIntoView({ block: "center" });
  }, [scrollToId, drawn]);

  // Follow new content while the reader is at the bottom; revealed text grows
  // without a render of the list, so its size is watched too.
  const stickRef = useRef(true);
  const contentRef = useRef<HTMLDivElement>(null);
  const follow = useCallback(() => {
    const list = listRef.current;
    // The bottom of rows drawn around a find hit is not the end of the chat.
    const atEnd = drawToRef.current >= useConversationStore.getState().messages.length;
    if (list && atEnd && stickRef.current && anchorRef.current === null && !findHoldsView()) {
      list.scrollTop = list.scrollHeight;
    }
  }, []);
  // Back at the end after writing from far back: follow from there.
  useLayoutEffect(() => {
    const list = listRef.current;
    if (!backToEnd || !list) return;
    setBackToEnd(false);
    stickRef.current = true;
    list.scrollTop = list.scrollHeight;
  }, [backToEnd]);

  useLayoutEffect(follow);
  useEffect(() => {
    const content = contentRef.current;
    if (!content || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(follow);
    observer.observe(content);
    return () => observer.disconnect();
  }, [follow]);

  const toggleCheckpoint = useCallback((checkpoint: CompactCheckpoint) => {
    const list = listRef.current;
    if (list) anchorRef.current = list.scrollHeight - list.scrollTop;
    const state = useConversationStore.getState();
    const opening = ownEntry(state.expandedCompacts, checkpoint.id) !== true;
    state.toggleCompact(checkpoint.id);
    const projectId = useProjectStore.getState().selectedProjectId;
    if (opening && !ownEntry(state.compactSegments, checkpoint.id) && projectId) {
      state.setLoadingSegment(checkpoint.id, true);
      sendLoadCompactSegment(projectId, checkpoint.id);
    }
  }, []);

  // Content above grows when a checkpoint opens: hold the reader's place.
  const expanded = useConversationStore((s) => s.expandedCompacts);
  const segments = useConversationStore((s) => s.compactSegments);
  useLayoutEffect(() => {
    const list = listRef.current;
    if (!list || anchorRef.current === null) return;
    list.scrollTop = list.scrollHeight - anchorRef.current;
  }, [expanded, segments]);

  const trackBottom = () => {
    const list = listRef.current;
    if (!list) return;
    stickRef.current = list.scrollHeight - list.scrollTop - list.clientHeight <= 60;
    if (stickRef.current) anchorRef.current = null;
    // The reader may move while a page is on its way; the row keeps the newest place.
    const anchor = pageAnchorRef.current;
    if (anchor) {
      const top = rowTop(anchor.id);
      if (top !== null) anchor.top = top;
    }
    onScroll();
  };

  const getList = useCallback(() => listRef.current, []);

  const onContextMenu = (event: React.MouseEvent) => {
    const target = event.target as HTMLElement;
    // Images keep the window's own image menu.
    if (target.closest("img, video")) return;
    event.preventDefault();
    event.stopPropagation();
    setMenu({
      x: event.clientX,
      y: event.clientY,
      selection: window.getSelection()?.toString() ?? "",
    });
  };

  const newest = compacts[compacts.length - 1];
  let content: ReactNode;
  if (initialLoading) {
    content = <Skeletons count={INITIAL_SKELETON_ROWS} />;
  } else if (messages.length === 0 && compacts.length === 0 && !compaction) {
    content = <div className="message-list-empty">Send a message to get started.</div>;
  } else {
    content = (
      <>
        {(hasMore || drawFrom > 0) && !loadingMore && (
          <div ref={sentinelRef} className="paging-sentinel" data-testid="paging-sentinel">
            <Skeletons count={PAGING_SKELETON_ROWS} />
          </div>
        )}
        {loadingMore && <Skeletons count={PAGING_SKELETON_ROWS} />}
        {!hasMore && drawFrom === 0 && newest && (
          <CheckpointView checkpoint={newest} onToggle={toggleCheckpoint} />
        )}
        <Rows
          messages={drawn}
          streamingId={streamingId}
          revealId={revealId}
          highlightId={highlightId}
          onRevealDone={onRevealDone}
        />
        {drawTo < messages.length && (
          <div ref={bottomSentinelRef} className="paging-sentinel" data-testid="drawing-sentinel">
            <Skeletons count={PAGING_SKELETON_ROWS} />
          </div>
        )}
        <CompactionCard />
        <AgentStatusLine />
        <ChatNotices />
      </>
    );
  }

  return (
    <div
      ref={listRef}
      className="message-list"
      data-testid="message-list"
      role="log"
      aria-label="Messages"
      aria-live="off"
      aria-busy={revealId !== null}
      onScroll={trackBottom}
      onContextMenu={onContextMenu}
    >
      <div ref={contentRef} className="message-list-content">
        {content}
      </div>
      {menu && <TextMenu menu={menu} getList={getList} onClose={() => setMenu(null)} />}
      <FilePreview />
      <div className="visually-hidden" role="status" data-testid="reply-announcement">
        {spoken}
      </div>
    </div>
  );
}
