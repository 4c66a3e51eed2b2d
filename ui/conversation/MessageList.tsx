// The chat's message list; filled in with the rows and blocks of the conversation.
export function MessageList() {
  return <div className="message-list" data-testid="message-list" />;
}
