// A thinking block: opens by itself while live, closes when it settles unless
// the user toggled it; drawn in the "minimal", "focused" or "full" mode.
import { useId, useState } from "react";
import { Brain, ChevronDown, ChevronRight } from "lucide-react";
import type { ThinkingBlock, ThinkingItem, ThinkingSegment } from "./messageModel";
import { usePreferenceStore } from "../shell/preferenceStore";
import { Markdown } from "./Markdown";
import { focusedItems, liveToolText, thinkingHead } from "./thinkingView";
import { ImageGenCard } from "./blocks";

function Item({ item }: { item: ThinkingItem }) {
  switch (item.kind) {
    case "said":
      return <Markdown text={item.chunks.join("")} />;
    case "reasoning":
      return <div className="thinking-reasoning">{item.chunks.join("")}</div>;
    case "tool":
      return (
        <div
          className={`thinking-tool${item.isError ? " error" : ""}${item.active ? " active" : ""}`}
        >
          <span className="tool-dot" aria-hidden="true" />{" "}
          {item.active ? liveToolText(item.label, item.toolName) : item.label}
        </div>
      );
    case "image_gen":
      return <ImageGenCard gen={item.gen} />;
    default:
      return null;
  }
}

function Segment({ segment }: { segment: ThinkingSegment }) {
  return (
    <div className="thinking-segment">
      <div className="thinking-segment-head">
        {segment.label ?? segment.model} · round {segment.round}
      </div>
      {segment.items.map((item, i) => (
        <Item key={i} item={item} />
      ))}
    </div>
  );
}

export function ThinkingBlockView({ block }: { block: ThinkingBlock }) {
  const mode = usePreferenceStore((s) => s.thinkingDisplay);
  const [userOpen, setUserOpen] = useState<boolean | null>(null);
  const bodyId = useId();
  const head = thinkingHead(block);
  const expandable = mode !== "minimal";
  const open = expandable && (userOpen ?? block.live);

  const headContent = (
    <>
      <Brain size={14} aria-hidden="true" />
      <span className={block.live ? "thinking-head-text live" : "thinking-head-text"}>{head}</span>
      {expandable &&
        (open ? (
          <ChevronDown size={14} aria-hidden="true" />
        ) : (
          <ChevronRight size={14} aria-hidden="true" />
        ))}
    </>
  );

  return (
    <div className={`thinking-block mode-${mode}`}>
      {expandable ? (
        <button
          type="button"
          className="thinking-head"
          aria-expanded={open}
          aria-controls={bodyId}
          onClick={() => setUserOpen(!open)}
        >
          {headContent}
        </button>
      ) : (
        <div className="thinking-head">{headContent}</div>
      )}
      {open && (
        <div className="thinking-body" id={bodyId}>
          {mode === "full"
            ? block.segments.map((segment, i) => <Segment key={i} segment={segment} />)
            : focusedItems(block).map((item, i) => <Item key={i} item={item} />)}
        </div>
      )}
    </div>
  );
}
