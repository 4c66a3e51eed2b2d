// The chat's composer; filled in with sending, attachments and gates.
export function ChatInput() {
  return <div className="chat-input" data-testid="chat-input" />;
}
