// Pure helpers for drawing tool cards: label split, expansion rules and the
// texts of each metadata body.
import { textOf } from "../engine/records";
import type { ShimmerStatusBlock } from "./messageModel";

export const WHOLE_LABEL_TOOLS = new Set([
  "create_step",
  "write_step_description",
  "write_step_plan",
  "call_research",
  "write_planner_output",
  "request_next_phase",
  "request_step",
  "update_notes",
  "update_and_request_plan",
  "report_step_done",
  "message_main_agent",
  "read_dev_agent_message",
  "send_to_developer_agent",
  "done",
  "browser_open",
  "browser_act",
  "browser_read",
  "browser_screenshot",
  "browser_record_start",
  "browser_record_finish",
  "media_edit",
]);

export interface LabelParts {
  verb: string;
  detail: string;
  anchor: string;
}

const ANCHOR = /#L\d+(?:-L\d+|\+)?$/;

export function splitToolLabel(
  text: string,
  toolName: string | undefined,
  active: boolean,
): LabelParts {
  if (toolName !== undefined && WHOLE_LABEL_TOOLS.has(toolName)) {
    return { verb: text, detail: "", anchor: "" };
  }
  let rest = text;
  let anchor = "";
  if (!active) {
    const found = ANCHOR.exec(rest);
    if (found) {
      anchor = found[0];
      rest = rest.slice(0, found.index);
    }
  }
  let cut = rest.indexOf(" ");
  if (!active && toolName === "grep" && cut >= 0) cut = rest.indexOf(" ", cut + 1);
  if (cut < 0) return { verb: rest, detail: "", anchor };
  return { verb: rest.slice(0, cut), detail: rest.slice(cut + 1), anchor };
}

export interface SubItem {
  text: string;
  status: string;
}

export function subItemsOf(value: unknown): SubItem[] {
  if (!Array.isArray(value)) return [];
  return value.flatMap((item: unknown) => {
    if (typeof item !== "object" || item === null) return [];
    const record = item as Record<string, unknown>;
    return [{ text: textOf(record.text), status: textOf(record.status) }];
  });
}

export type ToolMetaRecord = Record<string, unknown> & { kind: string };

export function toolMetaOf(block: ShimmerStatusBlock): ToolMetaRecord | null {
  const meta = block.toolMeta;
  if (typeof meta !== "object" || meta === null) return null;
  const kind = (meta as Record<string, unknown>).kind;
  return typeof kind === "string" ? (meta as ToolMetaRecord) : null;
}

function hasOutput(block: ShimmerStatusBlock): boolean {
  return block.output !== undefined && block.output !== null && block.output !== "";
}

const QUIET_KINDS = new Set(["read", "read_image", "read_media"]);

export function isExpandable(block: ShimmerStatusBlock): boolean {
  if (block.active) return false;
  const meta = toolMetaOf(block);
  return (meta !== null && !QUIET_KINDS.has(meta.kind)) || hasOutput(block);
}

export function startsExpanded(block: ShimmerStatusBlock): boolean {
  if (!isExpandable(block)) return false;
  const kind = toolMetaOf(block)?.kind;
  return block.isError === true || kind === "edit" || kind === "bash";
}

const plural = (n: number, word: string, many = `${word}s`) => `${n} ${n === 1 ? word : many}`;

export function editSummary(added: number, removed: number): string {
  const counts: string[] = [];
  const words: string[] = [];
  if (added > 0) {
    counts.push(`+${added}`);
    words.push(`Added ${plural(added, "line")}`);
  }
  if (removed > 0) {
    counts.push(`-${removed}`);
    words.push(`Removed ${plural(removed, "line")}`);
  }
  if (counts.length === 0) return "";
  return `${counts.join(" ")} (${words.join(", ")})`;
}

export const grepSummary = (matches: number, files: number) =>
  `Found ${plural(matches, "match", "matches")} across ${plural(files, "file")}`;

export const globSummary = (files: number) => `Found ${plural(files, "file")}`;

export const BASH_FOLD_LIMIT = 50;
export const BASH_HEAD = 30;
export const BASH_TAIL = 5;

export type FoldedOutput =
  | { folded: false; lines: string[] }
  | { folded: true; head: string[]; hidden: number; tail: string[] };

/** Long command output keeps its first 30 and last 5 lines. */
export function foldBashOutput(text: string): FoldedOutput {
  const lines = text.replace(/\n$/, "").split("\n");
  if (lines.length <= BASH_FOLD_LIMIT) return { folded: false, lines };
  return {
    folded: true,
    head: lines.slice(0, BASH_HEAD),
    hidden: lines.length - BASH_HEAD - BASH_TAIL,
    tail: lines.slice(-BASH_TAIL),
  };
}

export const hiddenLinesText = (hidden: number) => `... ${hidden} lines hidden ...`;

export interface HunkLine {
  type: "add" | "delete" | "context";
  text: string;
}

function lineType(raw: unknown): HunkLine["type"] {
  if (raw === "add" || raw === "+" || raw === "added") return "add";
  if (raw === "delete" || raw === "del" || raw === "-" || raw === "removed") return "delete";
  return "context";
}

/** Reads hunks given as {lines: [{type, text}]} records or as unified-diff line lists. */
export function hunksOf(value: unknown): HunkLine[][] {
  if (!Array.isArray(value)) return [];
  return value.map((hunk: unknown) => {
    const lines: unknown[] = Array.isArray(hunk)
      ? hunk
      : typeof hunk === "object" &&
          hunk !== null &&
          Array.isArray((hunk as { lines?: unknown }).lines)
        ? (hunk as { lines: unknown[] }).lines
        : [];
    return lines.map((line): HunkLine => {
      if (typeof line === "string") {
        const sign = line.charAt(0);
        if (sign === "+") return { type: "add", text: line.slice(1) };
        if (sign === "-") return { type: "delete", text: line.slice(1) };
        return { type: "context", text: line.startsWith(" ") ? line.slice(1) : line };
      }
      const record = (typeof line === "object" && line !== null ? line : {}) as Record<
        string,
        unknown
      >;
      return { type: lineType(record.type), text: textOf(record.text ?? record.content) };
    });
  });
}

export function outputText(output: unknown): string {
  if (output === undefined || output === null) return "";
  if (typeof output === "string") return output;
  try {
    return JSON.stringify(output, null, 2);
  } catch {
    return textOf(output);
  }
}
