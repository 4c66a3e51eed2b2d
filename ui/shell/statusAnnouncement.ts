export interface AnnouncedState {
  connected: boolean;
  reconnecting: boolean;
  agentRunning: boolean;
  agentStopped: boolean;
}

/** The sentence a screen reader hears when the link or the agent changes state. */
export function statusAnnouncement(state: AnnouncedState): string {
  const link = state.connected
    ? "Connected."
    : state.reconnecting
      ? "Reconnecting to the Engine…"
      : "Not connected to the Engine.";
  if (!state.connected) return link;
  if (state.agentRunning) return `${link} Agent running.`;
  if (state.agentStopped) return `${link} Agent stopped.`;
  return link;
}
