import { createConversationStore } from "./conversationStoreFactory";

/** The main chat. */
export const useConversationStore = createConversationStore();
