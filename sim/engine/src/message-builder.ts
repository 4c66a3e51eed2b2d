import type { Obj } from "../../shared/validate";

interface Segment {
  model: string;
  round: number;
  label: string;
  items: Obj[];
}

/**
 * Collects what a main-agent run showed in the chat, so the finished reply can be stored in the
 * same block shape the UI builds while it streams (text, thinking, tool cards, questions, ...).
 */
export class MessageBuilder {
  private readonly blocks: Obj[] = [];
  private thinking: { type: "thinking"; segments: Segment[]; startedAt: number } | null = null;

  private segment(model: string, round: number, label?: string, kind?: string): Segment {
    if (!this.thinking) {
      this.thinking = { type: "thinking", segments: [], startedAt: Date.now() };
      this.blocks.push(this.thinking);
    }
    const segs = this.thinking.segments;
    let seg = [...segs].reverse().find((s) => s.model === model && s.round === round);
    // Reasoning that follows spoken text starts a fresh segment, as the UI does live.
    const saidAlready = seg?.items.some((i) => i.kind === "said");
    if (!seg || (kind === "reasoning" && saidAlready)) {
      seg = { model, round, label: label ?? seg?.label ?? "", items: [] };
      segs.push(seg);
    } else if (label && !seg.label) {
      seg.label = label;
    }
    return seg;
  }

  startSegment(model: string, round: number, label?: string): void {
    this.segment(model, round, label);
  }

  thinkingText(model: string, round: number, kind: "said" | "reasoning", text: string): void {
    const seg = this.segment(model, round, undefined, kind);
    const last = seg.items[seg.items.length - 1];
    if (last && last.kind === kind) (last.chunks as string[]).push(text);
    else seg.items.push({ kind, chunks: [text] });
  }

  thinkingTool(model: string, round: number, callId: string, label: string, toolName: string) {
    this.segment(model, round).items.push({
      kind: "tool",
      callId,
      label,
      active: true,
      toolName,
      isError: false,
    });
  }

  settleThinkingTool(callId: string, label: string, isError: boolean): void {
    for (const seg of this.thinking?.segments ?? []) {
      for (const item of seg.items) {
        if (item.kind === "tool" && item.callId === callId) {
          Object.assign(item, { label, active: false, isError });
        }
      }
    }
  }

  text(text: string): void {
    const last = this.blocks[this.blocks.length - 1];
    if (last && last.type === "text") last.content = `${String(last.content)}${text}`;
    else this.blocks.push({ type: "text", content: text });
  }

  block(block: Obj): void {
    this.blocks.push(block);
  }

  /** Replaces the fields of the tool card of a call, once its result is in. */
  settleToolCard(callId: string, fields: Obj): void {
    const card = this.blocks.find((b) => b.type === "shimmer_status" && b.toolCallId === callId);
    if (card) Object.assign(card, fields);
  }

  isEmpty(): boolean {
    return this.blocks.length === 0;
  }

  /** The stored content: a JSON block list, thinking closed with its duration. */
  content(): string {
    const now = Date.now();
    const blocks = this.blocks.map((b) => {
      if (b.type !== "thinking" || !this.thinking) return b;
      // Stored text needs no streaming chunks: each item keeps one joined chunk.
      const segments = this.thinking.segments.map((seg) => ({
        ...seg,
        items: seg.items.map((i) =>
          Array.isArray(i.chunks) ? { ...i, chunks: [(i.chunks as string[]).join("")] } : i,
        ),
      }));
      return {
        type: "thinking",
        segments,
        live: false,
        startedAt: this.thinking.startedAt,
        durationMs: now - this.thinking.startedAt,
      };
    });
    return JSON.stringify(blocks);
  }
}
