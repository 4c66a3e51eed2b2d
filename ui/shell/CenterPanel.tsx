import { ChatInput } from "../conversation/ChatInput";
import { MessageList } from "../conversation/MessageList";

/** The main window's centre: the conversation with the agent. */
export function CenterPanel() {
  return (
    <section className="center-panel" aria-label="Conversation">
      <MessageList />
      <ChatInput />
    </section>
  );
}
