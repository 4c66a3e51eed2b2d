import { expect, it } from "vitest";
import { statusAnnouncement } from "./statusAnnouncement";

const idle = { connected: true, reconnecting: false, agentRunning: false, agentStopped: false };

it.each([
  [idle, "Connected."],
  [{ ...idle, agentRunning: true }, "Connected. Agent running."],
  [{ ...idle, agentStopped: true }, "Connected. Agent stopped."],
  // A new run after a stop is what the user hears about.
  [{ ...idle, agentRunning: true, agentStopped: true }, "Connected. Agent running."],
  [
    { ...idle, connected: false, reconnecting: true, agentRunning: true },
    "Reconnecting to the Engine…",
  ],
  [{ ...idle, connected: false }, "Not connected to the Engine."],
])("%o reads %s", (state, text) => {
  expect(statusAnnouncement(state)).toBe(text);
});
