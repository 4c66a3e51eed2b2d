/** One message to or from the UI: `type`, usually `data`, and on outbound messages `agent`. */
export interface WireMessage {
  type: string;
  agent?: string;
  data?: Record<string, unknown>;
  [extra: string]: unknown;
}

export interface ProjectRecord {
  id: string;
  name: string;
  description: string;
  path: string;
  icon: string | null;
  created_at: string;
}

export interface StoredMessage {
  id: string;
  role: "user" | "assistant" | "system";
  agent?: string;
  /** Block list as JSON text, or plain text. */
  content: string;
  created_at: string;
  /** 1 when a rewind undid the timeline this message belongs to. */
  reverted_timeline?: number;
}

export interface PlanStep {
  milestone: number;
  step_number: number;
  title: string;
  brief: string | null;
  status: string;
  progress: number;
}

export interface TestingStep {
  milestone: number;
  step_number: number;
  test_number: number;
  title: string;
  brief: string | null;
  status: string;
  progress: number;
  checklist: { text: string; checked: boolean; state?: string }[];
}

export interface RewindPoint {
  id: string;
  kind: string;
  title: string;
  created_at: string;
  phase: string;
  abandoned: boolean;
  anchor_message_id: string | null;
  gate_request_id: string | null;
  hidden_ids: string[];
  has_changes: boolean;
  lines_added: number;
  lines_removed: number;
  files_changed: number;
  /** The plan at this point, restored by a rewind; never sent to the windows. */
  plan?: PlanStep[];
}

export interface PendingRequest {
  id: string;
  type: string;
  /** The gate's display data as JSON text. */
  data: string;
  created_at: string;
}

export interface AgentUsage {
  calls: number;
  cents: number;
  ms: number;
}

export interface ProjectState {
  current_phase: string | null;
  current_milestone: number;
  steps: PlanStep[];
  testing_steps: TestingStep[];
  right_sidebar_tab: string | null;
  rewind_points: RewindPoint[];
  current_point_id: string | null;
  pending_requests: PendingRequest[];
  /** Set once a developer run has happened; deleting such a project asks for an e-mailed code. */
  developed: boolean;
  usage: Record<string, AgentUsage>;
  /** False while the project has no Git for file history; absent means it has. */
  git_available?: boolean;
  /** The project's last successful deployment. */
  last_deploy?: { name: string; url: string; deployed_at: string } | null;
}

export function emptyState(): ProjectState {
  return {
    current_phase: "discussion",
    current_milestone: 1,
    steps: [],
    testing_steps: [],
    right_sidebar_tab: null,
    rewind_points: [],
    current_point_id: null,
    pending_requests: [],
    developed: false,
    usage: {},
  };
}
