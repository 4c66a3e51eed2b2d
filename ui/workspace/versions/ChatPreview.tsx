// The chat as it was at the focused point: drawn lazily, through the chat's own block views,
// and inert, so a gate or question shown here cannot be answered from the preview.
import { memo, useEffect, useMemo, useRef, useState, type RefObject } from "react";
import { WikiCard } from "../../conversation/blocks";
import type { Block } from "../../conversation/messageModel";
import { QuestionCard } from "../../conversation/QuestionCard";
import { RequestGateCard } from "../../conversation/RequestGateCard";
import { TextBlockView } from "../../conversation/TextBlockView";
import { ThinkingBlockView } from "../../conversation/ThinkingBlockView";
import { ToolCard } from "../../conversation/ToolCard";
import { SettingsDiffCard } from "../config/SettingsDiffCard";
import { parseMessageBlocks } from "../../engine/parseMessageBlocks";
import type { TimelineMessage } from "../versionsStore";
import { messageLabel, messageLook, type PointSets, type Timeline } from "./timelineModel";

function PreviewBlock({ block }: { block: Block }) {
  switch (block.type) {
    case "text":
      return block.content.trim() === "" ? null : (
        <TextBlockView
          content={block.content}
          reveal={false}
          streaming={false}
          onRevealDone={() => undefined}
        />
      );
    case "thinking":
      return <ThinkingBlockView block={{ ...block, live: false }} />;
    case "shimmer_status":
      return <ToolCard block={block} />;
    case "request_gate":
      return <RequestGateCard block={block} />;
    case "agent_questions":
      return (
        <QuestionCard
          batchId={block.batchId}
          questions={block.questions}
          status={block.status}
          answers={block.answers}
        />
      );
    case "norb_wiki":
      return <WikiCard block={block} />;
    case "config_diff":
    case "secrets_diff":
      return (
        <SettingsDiffCard
          kind={block.type === "config_diff" ? "config" : "secrets"}
          agent={block.agent}
          diff={block.diff}
        />
      );
    default:
      return null;
  }
}

/** Blocks of a message; in the anchor of a focused gate point they end at that gate, pending. */
function shownBlocks(content: string, gateRequestId: string | null): Block[] {
  const blocks = parseMessageBlocks(content);
  if (gateRequestId === null) return blocks;
  const at = blocks.findIndex((b) => b.type === "request_gate" && b.requestId === gateRequestId);
  if (at < 0) return blocks;
  const gate = blocks[at] as Extract<Block, { type: "request_gate" }>;
  return [...blocks.slice(0, at), { ...gate, status: "pending" }];
}

const MessageBody = memo(function MessageBody({
  content,
  gateRequestId,
}: {
  content: string;
  gateRequestId: string | null;
}) {
  const blocks = useMemo(() => shownBlocks(content, gateRequestId), [content, gateRequestId]);
  return (
    <>
      {blocks.map((block, i) => (
        <PreviewBlock key={i} block={block} />
      ))}
    </>
  );
});

/** Renders its message only once it comes near the visible part of the preview. */
function LazyBody({
  root,
  content,
  gateRequestId,
}: {
  root: RefObject<HTMLDivElement | null>;
  content: string;
  gateRequestId: string | null;
}) {
  const ref = useRef<HTMLDivElement>(null);
  const [seen, setSeen] = useState(typeof IntersectionObserver === "undefined");
  useEffect(() => {
    if (seen || !ref.current) return;
    const observer = new IntersectionObserver(
      (entries) => {
        if (entries.some((e) => e.isIntersecting)) setSeen(true);
      },
      { root: root.current, rootMargin: "800px 0px" },
    );
    observer.observe(ref.current);
    return () => observer.disconnect();
  }, [seen, root]);
  return (
    <div ref={ref} className={seen ? "vp-message__body" : "vp-message__body is-waiting"}>
      {seen && <MessageBody content={content} gateRequestId={gateRequestId} />}
    </div>
  );
}

export interface ChatPreviewProps {
  timeline: Timeline;
  focused: PointSets | null;
  scrollRef: RefObject<HTMLDivElement | null>;
  onHoverMessage: (id: string | null) => void;
  onClickMessage: (id: string) => void;
}

export function ChatPreview({
  timeline,
  focused,
  scrollRef,
  onHoverMessage,
  onClickMessage,
}: ChatPreviewProps) {
  const gateId = focused?.point.gate_request_id ?? null;
  return (
    <div
      ref={scrollRef}
      className="vp-chat"
      data-testid="versions-chat"
      // Focusable, so the keyboard can scroll the conversation.
      tabIndex={0}
      role="region"
      aria-label="Conversation"
      onMouseLeave={() => onHoverMessage(null)}
    >
      {timeline.messages.length === 0 && (
        <div className="vp-empty">The conversation appears here as it grows.</div>
      )}
      {timeline.messages.map((message: TimelineMessage) => {
        const { look, absent } = messageLook(timeline, focused, message);
        const isAnchor = focused !== null && focused.anchorId === message.id;
        return (
          <div key={message.id} className="vp-message-wrap">
            <div
              className={`vp-message is-${look}${absent ? " is-absent" : ""} role-${message.role}`}
              data-message-id={message.id}
              data-look={look}
              onMouseEnter={() => onHoverMessage(message.id)}
              onClick={() => onClickMessage(message.id)}
            >
              <div className="vp-message__label">{messageLabel(message)}</div>
              <div inert>
                <LazyBody
                  root={scrollRef}
                  content={message.content}
                  gateRequestId={isAnchor ? gateId : null}
                />
              </div>
            </div>
            {isAnchor && (
              <div className="vp-boundary" data-testid="rewind-boundary">
                <span>Rewinding here</span>
              </div>
            )}
          </div>
        );
      })}
    </div>
  );
}
