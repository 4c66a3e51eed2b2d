// A polite live region: the link and agent state, read out when it changes.
import { useConnectionStore } from "../engine/connectionStore";
import { useConversationStore } from "../conversation/conversationStore";
import { statusAnnouncement } from "./statusAnnouncement";
import "./statusAnnouncer.css";

export function StatusAnnouncer() {
  const connected = useConnectionStore((s) => s.connected);
  const reconnecting = useConnectionStore((s) => s.reconnecting);
  const agentRunning = useConversationStore((s) => s.streamingMessageId !== null);
  const agentStopped = useConversationStore((s) => s.agentStopped !== null);
  return (
    <div className="status-announcer" role="status" data-testid="status-announcer">
      {statusAnnouncement({ connected, reconnecting, agentRunning, agentStopped })}
    </div>
  );
}
