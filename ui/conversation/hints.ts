// Shortcut tips for the line under the chat input. A tip with several
// alternatives shows them in turn.

export interface Hint {
  key: string;
  alternatives: string[];
}

export const HINT_ROTATION_MS = 300000;
export const HINT_INNER_ROTATION_MS = 4400;

export const HINTS: Hint[] = [
  { key: "Ctrl+Shift+D", alternatives: ["Toggle the Dev Dock"] },
  { key: "Ctrl+Shift+C", alternatives: ["Toggle the Design Canvas"] },
  { key: "/", alternatives: ["Jump to chat input from anywhere"] },
  {
    key: "Right-click",
    alternatives: [
      "a project to rename, open folder, or delete it",
      "images in chat to copy or save them",
      "a message to copy or select its text",
    ],
  },
  {
    key: "Drag",
    alternatives: [
      "the top edge of the Dev Dock to resize it",
      "the right edge of the left sidebar to resize it",
      "the left edge of the right sidebar to resize it",
      "the top edge of the Preview Panel to resize it",
    ],
  },
  { key: "Paste", alternatives: ["images from your clipboard into chat"] },
  { key: "Click", alternatives: ["any tool result to expand it and see details"] },
  {
    key: "Drag",
    alternatives: ["files into the chat to attach them", "images into the chat to attach them"],
  },
  { key: "Esc", alternatives: ["to stop the running agent"] },
  {
    key: "Ask",
    alternatives: [
      "the agent anything — it can search the NORB wiki for answers",
      "the agent to explain how any feature works",
      "the agent about your project's progress or status",
    ],
  },
  {
    key: "Tell",
    alternatives: [
      "the agent to switch tabs or views for you",
      "the agent to read and respond to support chats",
      "the agent to search the wiki for answers",
      "the agent to control any part of the app",
    ],
  },
  { key: "Explore", alternatives: ["the Versions, Config & Secrets tabs in the right sidebar"] },
];
