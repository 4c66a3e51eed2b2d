// The message and block model shared by the main chat, the designer chat and
// the developer views.

export type Role = "user" | "assistant" | "system";

export interface Message {
  id: string;
  role: Role;
  agent?: string;
  blocks: Block[];
  /** ISO time; also the paging cursor. */
  createdAt: string;
  revertedTimeline?: boolean;
}

export interface ImageGenImage {
  index: number;
  model?: string;
  transparent?: boolean;
  relPath?: string;
  basename?: string;
}

export interface ImageGenRecord {
  blockId: string;
  state: "pending" | "done" | "cancelled";
  prompt?: string;
  count?: number;
  transparent?: boolean;
  model?: string;
  specs?: unknown;
  cancelWindowSecs?: number;
  cancelDeadlineMs?: number;
  images: ImageGenImage[];
}

export type TextKind = "said" | "reasoning";

export type ThinkingItem =
  | { kind: TextKind; chunks: string[] }
  | {
      kind: "tool";
      callId: string;
      label: string;
      active: boolean;
      toolName?: string;
      isError?: boolean;
    }
  | { kind: "image_gen"; gen: ImageGenRecord }
  | { kind: "seam" };

export interface ThinkingSegment {
  model: string;
  round: number;
  label?: string;
  items: ThinkingItem[];
}

export interface TextBlock {
  type: "text";
  content: string;
}

export interface ThinkingBlock {
  type: "thinking";
  segments: ThinkingSegment[];
  live: boolean;
  startedAt: number;
  durationMs?: number;
}

export interface SummaryContext {
  steps: Array<{ step: number; title: string }>;
  batch: boolean;
  milestone?: number;
  [key: string]: unknown;
}

export interface StepSummaryBlock extends SummaryContext {
  type: "step_summary";
}

export interface ShimmerStatusBlock {
  type: "shimmer_status";
  toolCallId: string;
  toolName?: string;
  text: string;
  active: boolean;
  subItems?: unknown;
  isError?: boolean;
  output?: unknown;
  outputIsError?: boolean;
  toolMeta?: unknown;
  interrupted?: boolean;
}

export interface DiffBlock {
  type: "diff";
  filename: string;
  hunks: unknown[];
  added?: number;
  removed?: number;
  loading?: boolean;
}

export type GateStatus = "pending" | "accepted" | "denied";

export interface RequestGateBlock {
  type: "request_gate";
  requestId: string;
  requestType: string;
  displayData: Record<string, unknown>;
  status: GateStatus;
}

export interface Question {
  id?: string;
  type: "single" | "multi" | "text" | "color" | "number";
  question: string;
  options?: string[];
  [key: string]: unknown;
}

export type QuestionsStatus = "streaming" | "pending" | "answered";

export interface AgentQuestionsBlock {
  type: "agent_questions";
  batchId: string;
  callId?: string;
  blocking: boolean;
  questions: Question[];
  status: QuestionsStatus;
  answers?: unknown;
}

export interface ImageGenBlock extends ImageGenRecord {
  type: "image_gen";
}

export interface MediaBlock {
  type: "image" | "file";
  filename: string;
  path: string;
  media_type: string;
}

export interface NorbWikiBlock {
  type: "norb_wiki";
  topic?: string;
  title?: string;
  content?: string;
  found?: boolean;
}

export interface SettingsDiffBlock {
  type: "config_diff" | "secrets_diff";
  agent?: string;
  diff: unknown;
}

export interface PlannerErrorBlock {
  type: "planner_error";
  error: string;
  status: string;
  source: string;
}

export interface WorkedForBlock {
  type: "worked_for";
  label: string;
  ms: number;
}

export type Block =
  | TextBlock
  | ThinkingBlock
  | StepSummaryBlock
  | ShimmerStatusBlock
  | DiffBlock
  | RequestGateBlock
  | AgentQuestionsBlock
  | ImageGenBlock
  | MediaBlock
  | NorbWikiBlock
  | SettingsDiffBlock
  | PlannerErrorBlock
  | WorkedForBlock;
