import { createConversationStore } from "./conversationStoreFactory";

/** The design canvas's chat with the designer agent. */
export const useDesignerConversationStore = createConversationStore();
