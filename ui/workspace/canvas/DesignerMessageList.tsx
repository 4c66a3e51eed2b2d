// The design chat's messages, drawn by the main chat's rows: paging up, trimming at the
// bottom, the designer's status line and a small text menu.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { Bot } from "lucide-react";
import { AgentStatusLine } from "../../conversation/AgentStatusLine";
import { useDesignerConversationStore } from "../../conversation/designerConversationStore";
import { useFindStore } from "../../conversation/findStore";
import { MessageRow, type RowOptions } from "../../conversation/MessageRow";
import { Skeletons } from "../../conversation/MessageList";
import { DotsLoader } from "../../conversation/TextBlockView";
import { TaggedMarkdown } from "../../conversation/Markdown";
import { sendLoadMoreDesignerMessages } from "../../engine/outbound";
import { namesInText } from "./canvasLogic";
import { useCanvasStore } from "../canvasStore";

export const PAGING_ROWS = 10;
export const PAGING_MARGIN_PX = 300;
export const TRIM_ABOVE = 65;
export const TRIM_KEEP = 50;
export const BOTTOM_PX = 60;

const DRAWN = new Set(["text", "thinking", "shimmer_status", "image", "file"]);

function useRowOptions(): RowOptions {
  const tags = useCanvasStore((s) => s.linkedTags);
  return useMemo(() => {
    const styleOf = (name: string) => {
      const pair = tags.find((t) => t.name === name)?.pair;
      return pair ? `--pill-a: ${pair.a}; --pill-b: ${pair.b}` : undefined;
    };
    return {
      readMessages: () => useDesignerConversationStore.getState().messages,
      agentHeader: "DESIGNER",
      drawnKinds: DRAWN,
      // Finished text that names tags keeps its Markdown, with the names drawn as pills.
      finishedText: (content: string) =>
        namesInText(content).length > 0 ? (
          <div className="text-block">
            <TaggedMarkdown text={content} styleOf={styleOf} />
          </div>
        ) : null,
    };
  }, [tags]);
}

export function DesignerMessageList() {
  const messages = useDesignerConversationStore((s) => s.messages);
  const streamingId = useDesignerConversationStore((s) => s.streamingMessageId);
  const inputDisabled = useDesignerConversationStore((s) => s.inputDisabled);
  const hasMore = useDesignerConversationStore((s) => s.hasMoreMessages);
  const loadingMore = useDesignerConversationStore((s) => s.loadingMoreMessages);
  const highlightId = useFindStore((s) => s.highlightId);
  const options = useRowOptions();
  const listRef = useRef<HTMLDivElement>(null);
  const sentinelRef = useRef<HTMLDivElement>(null);
  const stick = useRef(true);
  const anchor = useRef<{ id: string; top: number } | null>(null);
  const [lastStreamed, setLastStreamed] = useState<string | null>(null);
  const [menu, setMenu] = useState<{ x: number; y: number; selection: string } | null>(null);
  if (streamingId !== null && streamingId !== lastStreamed) setLastStreamed(streamingId);
  const revealId = streamingId ?? lastStreamed;
  const onRevealDone = useCallback(
    (id: string) => setLastStreamed((current) => (current === id ? null : current)),
    [],
  );

  const rowTop = (id: string): number | null => {
    const list = listRef.current;
    const row = list?.querySelector<HTMLElement>(`[data-message-id="${CSS.escape(id)}"]`);
    if (!list || !row) return null;
    return row.getBoundingClientRect().top - list.getBoundingClientRect().top;
  };

  const loadOlder = useCallback(() => {
    const state = useDesignerConversationStore.getState();
    const first = state.messages[0];
    if (!state.hasMoreMessages || state.loadingMoreMessages || !first) return;
    anchor.current = { id: first.id, top: 0 };
    state.setLoadingMoreMessages(true);
    sendLoadMoreDesignerMessages(first.id, first.createdAt);
  }, []);

  const onScroll = () => {
    const list = listRef.current;
    if (!list) return;
    const distance = list.scrollHeight - list.scrollTop - list.clientHeight;
    stick.current = distance <= BOTTOM_PX;
    const state = useDesignerConversationStore.getState();
    const find = useFindStore.getState();
    if (
      distance <= BOTTOM_PX &&
      !state.loadingMoreMessages &&
      state.messages.length > TRIM_ABOVE &&
      !find.jumping &&
      find.highlightId === null
    ) {
      state.keepTailMessages(TRIM_KEEP);
      state.setHasMoreMessages(true);
      return;
    }
    const sentinel = sentinelRef.current;
    if (sentinel) {
      const box = list.getBoundingClientRect();
      const rect = sentinel.getBoundingClientRect();
      if (rect.bottom >= box.top - PAGING_MARGIN_PX) loadOlder();
    }
  };

  // A short list pages in without a scroll.
  useEffect(() => {
    const sentinel = sentinelRef.current;
    const list = listRef.current;
    if (!sentinel || !list || typeof IntersectionObserver === "undefined") return;
    const observer = new IntersectionObserver(
      (entries) => {
        if (entries.some((e) => e.isIntersecting)) loadOlder();
      },
      { root: list, rootMargin: `${PAGING_MARGIN_PX}px 0px 0px 0px` },
    );
    observer.observe(sentinel);
    return () => observer.disconnect();
  }, [hasMore, loadingMore, loadOlder]);

  // Older messages arrived: the previous first message goes back to the top of the view.
  useLayoutEffect(() => {
    const list = listRef.current;
    const held = anchor.current;
    if (!list || !held || loadingMore) return;
    if (messages[0]?.id === held.id) return;
    anchor.current = null;
    const top = rowTop(held.id);
    if (top !== null) list.scrollTop += top - held.top;
  }, [messages, loadingMore]);

  // Follows new content while the reader is at the bottom.
  const contentRef = useRef<HTMLDivElement>(null);
  const follow = useCallback(() => {
    const list = listRef.current;
    const find = useFindStore.getState();
    if (list && stick.current && anchor.current === null && find.highlightId === null) {
      list.scrollTop = list.scrollHeight;
    }
  }, []);
  useLayoutEffect(follow);
  useEffect(() => {
    const content = contentRef.current;
    if (!content || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(follow);
    observer.observe(content);
    return () => observer.disconnect();
  }, [follow]);

  useEffect(() => {
    if (!menu) return;
    const close = () => setMenu(null);
    window.addEventListener("click", close);
    window.addEventListener("blur", close);
    return () => {
      window.removeEventListener("click", close);
      window.removeEventListener("blur", close);
    };
  }, [menu]);

  const selectAll = () => {
    const list = listRef.current;
    const selection = window.getSelection();
    if (list && selection) {
      const range = document.createRange();
      range.selectNodeContents(list);
      selection.removeAllRanges();
      selection.addRange(range);
    }
    setMenu(null);
  };

  const streamingShown = streamingId !== null && messages.some((m) => m.id === streamingId);
  const waiting = (inputDisabled || streamingId !== null) && !streamingShown;

  return (
    <div
      ref={listRef}
      className="message-list design-message-list"
      role="log"
      aria-label="Design chat messages"
      onScroll={onScroll}
      onContextMenu={(event) => {
        if ((event.target as HTMLElement).closest("img, video")) return;
        event.preventDefault();
        event.stopPropagation();
        setMenu({
          x: event.clientX,
          y: event.clientY,
          selection: window.getSelection()?.toString() ?? "",
        });
      }}
    >
      <div ref={contentRef} className="message-list-content">
        {hasMore && !loadingMore && (
          <div ref={sentinelRef} className="paging-sentinel">
            <Skeletons count={PAGING_ROWS} />
          </div>
        )}
        {loadingMore && <Skeletons count={PAGING_ROWS} />}
        {messages.length === 0 && !waiting && (
          <div className="message-list-empty">Tell the designer what to shape.</div>
        )}
        {messages.map((message) => (
          <MessageRow
            key={message.id}
            message={message}
            streaming={message.id === streamingId}
            reveal={message.id === revealId}
            highlighted={message.id === highlightId}
            onRevealDone={onRevealDone}
            options={options}
          />
        ))}
        {waiting && (
          <article className="message-row role-assistant" aria-label="DESIGNER">
            <header className="message-header">
              <span className="agent-logo" aria-hidden="true">
                <Bot size={14} />
              </span>
              <span className="message-header-text">DESIGNER</span>
            </header>
            <div className="message-body">
              <DotsLoader />
            </div>
          </article>
        )}
        <AgentStatusLine compact store={useDesignerConversationStore} />
      </div>
      {menu && (
        <div className="context-menu" role="menu" style={{ left: menu.x, top: menu.y }}>
          <button
            type="button"
            role="menuitem"
            disabled={menu.selection === ""}
            onClick={() => {
              void navigator.clipboard?.writeText(menu.selection).catch(() => undefined);
              setMenu(null);
            }}
          >
            Copy <span className="menu-shortcut">Ctrl+C</span>
          </button>
          <button type="button" role="menuitem" onClick={selectAll}>
            Select All
          </button>
        </div>
      )}
    </div>
  );
}
