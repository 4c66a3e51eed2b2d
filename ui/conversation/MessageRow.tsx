// One row of the message list: a "worked for" line, or a header and its blocks.
import { memo, type ReactNode } from "react";
import { Bot, User } from "lucide-react";
import type { Block, Message } from "./messageModel";
import {
  DiffView,
  ImageGenCard,
  MediaBlockView,
  PlannerErrorView,
  StepSummaryBanner,
  WikiCard,
} from "./blocks";
import { useConversationStore } from "./conversationStore";
import { textOfBlock } from "./streamingText";
import { formatWorkedDuration, hasDoubleLogo, headerText, isWorkedForRow } from "./rows";
import { DotsLoader, TextBlockView } from "./TextBlockView";
import { ThinkingBlockView } from "./ThinkingBlockView";
import { ToolCard } from "./ToolCard";
import { QuestionCard } from "./QuestionCard";
import { RequestGateCard } from "./RequestGateCard";
import { SettingsDiffCard } from "../workspace/config/SettingsDiffCard";
import { RegionBoundary } from "../shell/RegionBoundary";

/** How a chat other than the main one draws its rows with the same block renderers. */
export interface RowOptions {
  /** The messages the streaming reveal reads its text from. */
  readMessages: () => Message[];
  /** Header text for agent messages. */
  agentHeader?: string;
  /** Block kinds drawn; others draw nothing. */
  drawnKinds?: ReadonlySet<string>;
  /** Draws a finished text block itself, or returns null for the usual rendering. */
  finishedText?: (content: string) => ReactNode;
}

export interface RowProps {
  message: Message;
  streaming: boolean;
  reveal: boolean;
  highlighted: boolean;
  onRevealDone: (id: string) => void;
  options?: RowOptions;
}

function lastTextIndex(blocks: Block[]): number {
  for (let i = blocks.length - 1; i >= 0; i -= 1) if (blocks[i]?.type === "text") return i;
  return -1;
}

function BlockView({
  messageId,
  block,
  index,
  count,
  revealIndex,
  streaming,
  onRevealDone,
  options,
}: {
  messageId: string;
  block: Block;
  index: number;
  count: number;
  revealIndex: number;
  streaming: boolean;
  onRevealDone: () => void;
  options?: RowOptions;
}) {
  if (options?.drawnKinds && !options.drawnKinds.has(block.type)) return null;
  switch (block.type) {
    case "step_summary":
      return <StepSummaryBanner block={block} />;
    case "text":
      if (index === revealIndex) {
        return (
          <TextBlockView
            content={block.content}
            reveal
            streaming={streaming}
            onRevealDone={onRevealDone}
            readContent={() =>
              textOfBlock(
                options ? options.readMessages() : useConversationStore.getState().messages,
                messageId,
                index,
              )
            }
          />
        );
      }
      if (block.content === "" && index !== count - 1) return null;
      {
        const own = options?.finishedText?.(block.content);
        if (own) return own;
      }
      return (
        <TextBlockView
          content={block.content}
          reveal={false}
          streaming={false}
          onRevealDone={onRevealDone}
        />
      );
    case "thinking":
      return <ThinkingBlockView block={block} />;
    case "shimmer_status":
      return <ToolCard block={block} />;
    case "diff":
      return <DiffView block={block} />;
    case "planner_error":
      return <PlannerErrorView block={block} />;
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
    case "image_gen":
      return <ImageGenCard gen={block} />;
    case "image":
    case "file":
      return <MediaBlockView block={block} />;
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
    default:
      return null;
  }
}

function WorkedForRow({ message }: { message: Message }) {
  const block = message.blocks[0];
  if (block?.type !== "worked_for") return null;
  return (
    <div className="worked-for" data-message-id={message.id}>
      {block.label} worked for {formatWorkedDuration(block.ms)}
    </div>
  );
}

/** One message; a part of it that cannot be drawn costs that part, not the list. */
export const MessageRow = memo(function MessageRow(props: RowProps) {
  return (
    <RegionBoundary area="chat" retryKey={props.message}>
      <MessageRowBody {...props} />
    </RegionBoundary>
  );
});

function MessageRowBody({
  message,
  streaming,
  reveal,
  highlighted,
  onRevealDone,
  options,
}: RowProps) {
  if (isWorkedForRow(message)) return <WorkedForRow message={message} />;
  const blocks = message.blocks;
  const lastText = lastTextIndex(blocks);
  // Reveal applies to the last text block only while no other text follows it.
  const revealIndex = reveal ? lastText : -1;
  const last = blocks[blocks.length - 1];
  const showLoader = streaming && last?.type === "shimmer_status" && !last.active;
  const classes = ["message-row", `role-${message.role}`];
  if (message.revertedTimeline) classes.push("reverted");
  if (blocks[0]?.type === "step_summary") classes.push("step-summary-row");
  if (highlighted) classes.push("find-hit");
  const header =
    options?.agentHeader !== undefined && message.role === "assistant"
      ? options.agentHeader
      : headerText(message);
  const doubleLogo = hasDoubleLogo(message);

  return (
    <article className={classes.join(" ")} data-message-id={message.id} aria-label={header}>
      <header className="message-header">
        {message.role === "user" ? (
          <User size={14} aria-hidden="true" />
        ) : (
          <span className={`agent-logo${doubleLogo ? " double" : ""}`} aria-hidden="true">
            <Bot size={14} />
            {doubleLogo && <Bot size={14} />}
          </span>
        )}
        <span className="message-header-text">{header}</span>
      </header>
      <div className="message-body">
        {blocks.map((block, index) => (
          <RegionBoundary key={index} area="chat" retryKey={block}>
            <BlockView
              messageId={message.id}
              block={block}
              index={index}
              count={blocks.length}
              revealIndex={revealIndex}
              streaming={streaming}
              onRevealDone={() => onRevealDone(message.id)}
              options={options}
            />
          </RegionBoundary>
        ))}
        {showLoader && <DotsLoader />}
      </div>
    </article>
  );
}
