// Feeds a sub-agent's stream in StreamStore from the Engine events it wraps.
import { useSubagentStore } from "../workspace/subagentStore";
import { useStreamStore } from "./streamStore";
import { baseName, toolDisplayName, toolFilePath } from "./toolLabels";

/** Call id to the text of a live file write; shared by all sub-agents. */
const writeBuffers = new Map<string, string>();

export function clearSubagentWriteBuffers(): void {
  writeBuffers.clear();
}

function modelFamily(subId: string): string {
  const model = useSubagentStore.getState().running.find((s) => s.id === subId)?.model ?? "";
  return model.startsWith("gemini") ? "gemini" : "claude";
}

function field(data: Record<string, unknown>, key: string): string {
  const value = data[key];
  return typeof value === "string" ? value : "";
}

export function handleSubagentStream(subId: string, event: unknown): void {
  if (event === null || typeof event !== "object") return;
  const { type, data: rawData } = event as { type?: unknown; data?: unknown };
  const data = (rawData !== null && typeof rawData === "object" ? rawData : {}) as Record<
    string,
    unknown
  >;
  const stream = useStreamStore.getState();
  const callId = field(data, "call_id");
  const label = field(data, "label");
  const now = Date.now();
  switch (type) {
    case "token": {
      const text = field(data, "text");
      if (text !== "") {
        stream.reasonAppend(
          subId,
          modelFamily(subId),
          data.is_reasoning ? "reasoning" : "said",
          text,
        );
      }
      return;
    }
    case "tool_call_start": {
      const display = toolDisplayName(field(data, "tool_name"));
      if (display === "Write" || display === "Edit") {
        const filePath = baseName(toolFilePath(data.file_path, label));
        if (writeBuffers.has(callId)) stream.updateEvent(subId, callId, { filePath });
        else {
          stream.pushEvent(subId, {
            kind: "code",
            id: callId,
            filePath,
            content: "",
            status: "streaming",
            createdAt: now,
          });
        }
      } else {
        stream.reasonTool(subId, modelFamily(subId), callId, label, field(data, "tool_name"));
      }
      return;
    }
    case "tool_call_content_delta": {
      const delta = typeof data.delta === "string" ? data.delta : undefined;
      if (data.live) {
        if (data.started) {
          writeBuffers.set(callId, "");
          const path = field(data, "file_path");
          stream.pushEvent(subId, {
            kind: "code",
            id: callId,
            filePath: path ? baseName(path) : "file",
            content: "",
            status: "streaming",
            createdAt: now,
          });
        }
        if (delta !== undefined && delta !== "") {
          const text = (writeBuffers.get(callId) ?? "") + delta;
          writeBuffers.set(callId, text);
          stream.setCodeContent(subId, callId, text);
        }
      } else if (data.full && delta) {
        stream.setCodeContent(subId, callId, delta);
      }
      return;
    }
    case "tool_call_result": {
      const display = toolDisplayName(field(data, "tool_name"));
      if (display === "Write" || display === "Edit") {
        writeBuffers.delete(callId);
        stream.updateEvent(subId, callId, { status: "done" });
      } else {
        stream.reasonToolDone(subId, callId, label, Boolean(data.is_error));
      }
      return;
    }
    case "tool_call_discard":
      stream.reasonToolDone(subId, callId, "done");
      return;
    default:
      return;
  }
}
