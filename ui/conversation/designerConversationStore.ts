import { createConversationStore } from "./conversationStoreFactory";
import { eachProjectEnd } from "../shell/scopes";

/** The design canvas's chat with the designer agent. */
export const useDesignerConversationStore = createConversationStore();

// Per project: another project (or none) selected empties it.
eachProjectEnd(() => useDesignerConversationStore.getState().clear());
