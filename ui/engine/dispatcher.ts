// The EngineEventDispatcher: every message the Engine sends is routed here by
// its type to the stores of the window.
import { useConversationStore } from "../conversation/conversationStore";
import { useDesignerConversationStore } from "../conversation/designerConversationStore";
import { useDevStore } from "../workspace/devStore";
import { useLifecycleStore } from "../workspace/lifecycleStore";
import { agentRunHandlers } from "./handlers/agentRuns";
import { chatBlockHandlers } from "./handlers/chatBlocks";
import { isRecord, type Ctx, type Handler } from "./handlers/context";
import { otherAreaHandlers } from "./handlers/otherAreas";
import { projectStateHandlers, setReplayDispatch } from "./handlers/projectState";
import { toolCallHandlers } from "./handlers/toolCalls";
import { workspaceHandlers } from "./handlers/workspace";
import { currentWindowRole } from "./windowRole";

const handlers: Record<string, Handler> = {
  ...agentRunHandlers,
  ...toolCallHandlers,
  ...chatBlockHandlers,
  ...projectStateHandlers,
  ...workspaceHandlers,
  ...otherAreaHandlers,
};

/** The inbound message types this dispatcher routes. */
export const HANDLED_TYPES: readonly string[] = Object.keys(handlers);

/** Routes one parsed Engine message; throws only on a message that is not an object. */
export function dispatch(message: unknown): void {
  if (!isRecord(message)) throw new TypeError("Engine message is not an object");
  // Only a string names a type; anything else is logged by its kind, as it may not even print.
  const type =
    typeof message.type === "string"
      ? message.type
      : message.type !== null && typeof message.type === "object"
        ? "object"
        : String(message.type);
  const handler = Object.hasOwn(handlers, type) ? handlers[type] : undefined;
  if (handler === undefined) {
    console.warn(`[WS] Unhandled event type: ${type}`);
    return;
  }
  const ctx: Ctx = {
    type,
    agent: typeof message.agent === "string" ? message.agent : undefined,
    data: isRecord(message.data) ? message.data : {},
    role: currentWindowRole(),
    now: Date.now(),
    chat: useConversationStore.getState(),
    designer: useDesignerConversationStore.getState(),
    lifecycle: useLifecycleStore.getState(),
    dev: useDevStore.getState(),
  };
  handler(ctx);
}

setReplayDispatch(dispatch);
