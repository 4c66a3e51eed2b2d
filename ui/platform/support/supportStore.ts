// The user's support chats: the list (hidden ones left out), the loaded
// messages, the staff's typing state and the chat popped out into the main area.
import { create } from "zustand";
import { accountScope, eachAccountEnd } from "../../shell/scopes";
import { supportApi } from "../api";
import { readJsonKey, writeJsonKey } from "../storage";
import { encodeAttachment } from "./attachmentEncoder";
import {
  chatFromServer,
  chatsFromServer,
  isClosed,
  mergeById,
  mergePolled,
  messageFromServer,
  messagesFromServer,
  type SupportChat,
  type SupportMessage,
} from "./supportModel";

export const HIDDEN_CHATS_KEY = "norb_deleted_support_chats";

export type UploadOutcome = { id: string } | { error: string };

export interface SupportState {
  chats: SupportChat[];
  activeChatId: string | null;
  poppedOut: boolean;
  messagesMap: Record<string, SupportMessage[]>;
  supportTyping: Record<string, boolean>;
  hiddenIds: string[];
  hiddenChats: SupportChat[];
  showHidden: boolean;
  /**
   * Per chat, the newest message the platform has listed in order; polls ask for what follows
   * it, since a newer message held (the user's own, or one from the stream) may skip a gap.
   */
  confirmedIds: Record<string, string>;

  loadChatsFromServer: () => Promise<void>;
  loadMessagesFromServer: (chatId: string) => Promise<SupportMessage[]>;
  pollMessages: (chatId: string) => Promise<void>;
  mergeMessages: (chatId: string, messages: SupportMessage[]) => void;
  applyStreamMessage: (raw: unknown) => void;
  /** The new chat, made active; rejects with the platform's text. */
  createChat: (type: "support" | "bug", label: string) => Promise<SupportChat>;
  /** Sends and merges the answer; rejects with the platform's text so nothing typed is lost. */
  sendChatMessage: (chatId: string, text: string | undefined, ids: string[]) => Promise<void>;
  markReadServer: (chatId: string) => Promise<void>;
  endResponse: (chatId: string, accepted: boolean) => Promise<void>;
  sendTyping: (chatId: string, typing: boolean) => Promise<void>;
  uploadAttachment: (file: File, name: string) => Promise<UploadOutcome>;
  setChatStatus: (chatId: string, status: string) => void;
  setSupportTyping: (chatId: string, typing: boolean) => void;
  deleteLocally: (chatId: string) => void;
  deleteAllClosed: () => void;
  hideAllActive: () => void;
  undismiss: (chatId: string) => void;
  loadHiddenChats: () => Promise<void>;
  toggleShowHidden: () => void;
  restoreHidden: (chatId: string) => void;
  restoreAllHidden: () => void;
  popOut: (chatId: string) => void;
  openInPanel: (chatId: string) => void;
  closePoppedOut: () => void;
  clear: () => void;
}

function readHiddenIds(): string[] {
  const stored = readJsonKey(HIDDEN_CHATS_KEY);
  return Array.isArray(stored) ? stored.filter((id): id is string => typeof id === "string") : [];
}

const errorText = (error: unknown, fallback: string) =>
  error instanceof Error && error.message !== "" ? error.message : fallback;

/** The confirmed ids with `chatId` moved on to the last of `listed`, when it lists any. */
function confirmedAfter(
  confirmed: Record<string, string>,
  chatId: string,
  listed: readonly SupportMessage[],
): Record<string, string> {
  const last = listed[listed.length - 1];
  return last === undefined ? confirmed : { ...confirmed, [chatId]: last.id };
}

const start = {
  chats: [] as SupportChat[],
  activeChatId: null as string | null,
  poppedOut: false,
  messagesMap: {} as Record<string, SupportMessage[]>,
  supportTyping: {} as Record<string, boolean>,
  hiddenChats: [] as SupportChat[],
  showHidden: false,
  confirmedIds: {} as Record<string, string>,
};

export const useSupportStore = create<SupportState>()((set, get) => {
  const writeHidden = (ids: string[]) => {
    const unique = [...new Set(ids)];
    writeJsonKey(HIDDEN_CHATS_KEY, unique);
    set({ hiddenIds: unique });
  };

  /** Hides the chats with these ids: stored, dropped from the list, no longer active. */
  const hide = (ids: string[]) => {
    if (ids.length === 0) return;
    writeHidden([...get().hiddenIds, ...ids]);
    const gone = new Set(ids);
    set((state) => ({
      chats: state.chats.filter((chat) => !gone.has(chat.id)),
      ...(state.activeChatId !== null && gone.has(state.activeChatId)
        ? { activeChatId: null, poppedOut: false }
        : {}),
    }));
  };

  const unhide = (ids: string[]) => {
    const gone = new Set(ids);
    writeHidden(get().hiddenIds.filter((id) => !gone.has(id)));
  };

  const patchChat = (chatId: string, patch: Partial<SupportChat>) =>
    set((state) => ({
      chats: state.chats.map((chat) => (chat.id === chatId ? { ...chat, ...patch } : chat)),
    }));

  return {
    ...start,
    hiddenIds: readHiddenIds(),

    loadChatsFromServer: async () => {
      // An answer that comes after sign-out belongs to the account that left.
      const account = accountScope();
      try {
        const answer = await supportApi.listChats();
        if (account.ended) return;
        const hidden = new Set(get().hiddenIds);
        set({ chats: chatsFromServer(answer.chats).filter((chat) => !hidden.has(chat.id)) });
      } catch {
        // the list stays as it was; the next poll tries again
      }
    },

    loadMessagesFromServer: async (chatId) => {
      const account = accountScope();
      try {
        const answer = await supportApi.getMessages(chatId);
        if (account.ended) return [];
        const messages = messagesFromServer(answer.messages);
        set((state) => ({
          messagesMap: { ...state.messagesMap, [chatId]: messages },
          confirmedIds: confirmedAfter(state.confirmedIds, chatId, messages),
        }));
        return messages;
      } catch {
        return get().messagesMap[chatId] ?? [];
      }
    },

    pollMessages: async (chatId) => {
      const after = get().confirmedIds[chatId];
      const account = accountScope();
      let answer;
      try {
        answer = messagesFromServer((await supportApi.getMessages(chatId, after)).messages);
      } catch {
        // polling covers the gap next time
        return;
      }
      // An answer for an account that has since ended is dropped.
      if (account.ended) return;
      // Read again: the stream or a send may have added messages while the poll ran.
      const { messages, added } = mergePolled(get().messagesMap[chatId] ?? [], after, answer);
      set((state) => ({
        confirmedIds: confirmedAfter(state.confirmedIds, chatId, answer),
        ...(added
          ? {
              messagesMap: { ...state.messagesMap, [chatId]: messages },
              supportTyping: { ...state.supportTyping, [chatId]: false },
            }
          : {}),
      }));
    },

    mergeMessages: (chatId, messages) => {
      const { messages: merged, added } = mergeById(get().messagesMap[chatId] ?? [], messages);
      if (!added) return;
      set((state) => ({
        messagesMap: { ...state.messagesMap, [chatId]: merged },
        supportTyping: { ...state.supportTyping, [chatId]: false },
      }));
    },

    applyStreamMessage: (raw) => {
      const chatId =
        raw !== null && typeof raw === "object" ? (raw as Record<string, unknown>).chat_id : null;
      const message = messageFromServer(raw);
      if (typeof chatId !== "string" || message === null) return;
      get().mergeMessages(chatId, [message]);
    },

    createChat: async (type, label) => {
      const answer = await supportApi.createChat(type, label);
      const chat = chatFromServer(answer.chat);
      if (chat === null) throw new Error("The chat could not be started.");
      set((state) => ({
        chats: state.chats.some((c) => c.id === chat.id) ? state.chats : [chat, ...state.chats],
        activeChatId: chat.id,
      }));
      return chat;
    },

    sendChatMessage: async (chatId, text, ids) => {
      const answer = await supportApi.sendMessage(chatId, text, ids);
      const message = messageFromServer(answer.message);
      if (message !== null) get().mergeMessages(chatId, [message]);
    },

    markReadServer: async (chatId) => {
      try {
        await supportApi.markRead(chatId);
        patchChat(chatId, { unreadUser: 0 });
      } catch {
        // the badge stays until the next successful read
      }
    },

    endResponse: async (chatId, accepted) => {
      try {
        const answer = await supportApi.endResponse(chatId, accepted);
        const chat = chatFromServer(answer.chat);
        if (chat !== null) patchChat(chatId, { status: chat.status });
      } catch {
        // the gate stays; the user can answer again
      }
    },

    sendTyping: async (chatId, typing) => {
      try {
        await supportApi.setTyping(chatId, typing);
      } catch {
        // a lost typing signal only affects the staff's indicator
      }
    },

    uploadAttachment: async (file, name) => {
      try {
        const base64 = await encodeAttachment(file);
        const type = file.type || "application/octet-stream";
        const answer = await supportApi.uploadAttachment(name, type, base64);
        const id = (answer.attachment as Record<string, unknown> | undefined)?.id;
        return typeof id === "string" ? { id } : { error: `${name} could not be uploaded.` };
      } catch (error) {
        return { error: errorText(error, `${name} could not be uploaded.`) };
      }
    },

    setChatStatus: (chatId, status) => patchChat(chatId, { status }),

    setSupportTyping: (chatId, typing) =>
      set((state) => ({ supportTyping: { ...state.supportTyping, [chatId]: typing } })),

    deleteLocally: (chatId) => hide([chatId]),
    deleteAllClosed: () =>
      hide(
        get()
          .chats.filter(isClosed)
          .map((chat) => chat.id),
      ),
    hideAllActive: () =>
      hide(
        get()
          .chats.filter((chat) => !isClosed(chat))
          .map((c) => c.id),
      ),

    undismiss: (chatId) => {
      if (!get().hiddenIds.includes(chatId)) return;
      unhide([chatId]);
      set((state) => ({ hiddenChats: state.hiddenChats.filter((chat) => chat.id !== chatId) }));
      void get().loadChatsFromServer();
    },

    loadHiddenChats: async () => {
      const account = accountScope();
      try {
        const all = chatsFromServer((await supportApi.listChats()).chats);
        if (account.ended) return;
        const existing = new Set(all.map((chat) => chat.id));
        const hidden = get().hiddenIds.filter((id) => existing.has(id));
        if (hidden.length !== get().hiddenIds.length) writeHidden(hidden);
        const hiddenSet = new Set(hidden);
        set({ hiddenChats: all.filter((chat) => hiddenSet.has(chat.id)) });
      } catch {
        // the hidden list stays as it was
      }
    },

    toggleShowHidden: () => {
      const showHidden = !get().showHidden;
      set({ showHidden });
      if (showHidden) void get().loadHiddenChats();
    },

    restoreHidden: (chatId) => {
      unhide([chatId]);
      set((state) => ({ hiddenChats: state.hiddenChats.filter((chat) => chat.id !== chatId) }));
      void get().loadChatsFromServer();
    },

    restoreAllHidden: () => {
      writeHidden([]);
      set({ hiddenChats: [], showHidden: false });
      void get().loadChatsFromServer();
    },

    popOut: (chatId) => set({ activeChatId: chatId, poppedOut: true }),
    openInPanel: (chatId) => set({ activeChatId: chatId, poppedOut: true }),
    closePoppedOut: () => set({ poppedOut: false, activeChatId: null }),

    clear: () =>
      set({
        ...start,
        messagesMap: {},
        supportTyping: {},
        chats: [],
        hiddenChats: [],
        confirmedIds: {},
      }),
  };
});

// Per account: a sign-out (or another account signing in) empties it; hidden ids stay.
eachAccountEnd(() => useSupportStore.getState().clear());
