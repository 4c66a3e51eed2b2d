import { createConversationStore } from "./conversationStoreFactory";
import { eachProjectEnd } from "../shell/scopes";

/** The main chat. */
export const useConversationStore = createConversationStore();

// Per project: another project (or none) selected empties it.
eachProjectEnd(() => useConversationStore.getState().clear());
