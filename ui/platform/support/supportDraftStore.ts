// What the user is writing to support, kept outside the views so that nothing is lost when a
// view goes away (the widget while a chat shows in the main area, the panel when it closes):
// each input's text and files, and the widget's own screen, chat and bug report. Sends and
// reports run here too, so a closed view does not cut them short.
import { create } from "zustand";
import { eachAccountEnd } from "../../shell/scopes";
import { mergeItems, mergeText } from "../../conversation/mergeBack";
import { sendSupportMessage, submitBugReport, type WaitingFile } from "./supportSend";

/** "widget", or "panel:" and the chat id for the popped-out panel. */
export type DraftKey = string;

export interface ComposerDraft {
  text: string;
  files: WaitingFile[];
  error: string | null;
  sending: boolean;
}

export interface BugForm {
  title: string;
  description: string;
  files: WaitingFile[];
  /** The chat an earlier, failed attempt already opened; a retry sends into it. */
  chatId: string | null;
}

export type BugOutcome = { chatId: string; missing: string[] } | null;

export type WidgetView = "menu" | "chat" | "bug" | "annotate";

export interface SupportDraftState {
  composers: Record<DraftKey, ComposerDraft>;
  widgetOpen: boolean;
  widgetView: WidgetView;
  /** The widget's current chat; null until the first send starts one. */
  widgetChatId: string | null;
  bug: BugForm;
  bugSending: boolean;
  bugError: string | null;
  bugOutcome: BugOutcome;
  composer: (key: DraftKey) => ComposerDraft;
  editComposer: (key: DraftKey, edit: (draft: ComposerDraft) => Partial<ComposerDraft>) => void;
  /** Sends the input's text and files; on failure they come back after anything added since. */
  send: (key: DraftKey, chatId: string | null) => Promise<{ chatId: string | null } | null>;
  /** Empties the input and drops its files. */
  resetComposer: (key: DraftKey) => void;
  setWidget: (
    patch: Partial<Pick<SupportDraftState, "widgetOpen" | "widgetView" | "widgetChatId">>,
  ) => void;
  editBug: (edit: (form: BugForm) => BugForm) => void;
  setBugError: (error: string | null) => void;
  submitBug: () => Promise<void>;
  /** The bug view starts afresh (after "View Chat" or the close button). */
  resetBug: () => void;
  clear: () => void;
}

export const EMPTY_DRAFT: ComposerDraft = { text: "", files: [], error: null, sending: false };
const emptyBug = (): BugForm => ({ title: "", description: "", files: [], chatId: null });

export function releasePreview(waiting: WaitingFile): void {
  if (waiting.preview) URL.revokeObjectURL(waiting.preview);
}

const byId = (f: WaitingFile) => f.id;

const start = () => ({
  composers: {} as Record<DraftKey, ComposerDraft>,
  widgetOpen: false,
  widgetView: "menu" as WidgetView,
  widgetChatId: null as string | null,
  bug: emptyBug(),
  bugSending: false,
  bugError: null as string | null,
  bugOutcome: null as BugOutcome,
});

export const useSupportDraftStore = create<SupportDraftState>()((set, get) => ({
  ...start(),

  composer: (key) => get().composers[key] ?? EMPTY_DRAFT,

  editComposer: (key, edit) =>
    set((state) => {
      const draft = state.composers[key] ?? EMPTY_DRAFT;
      return { composers: { ...state.composers, [key]: { ...draft, ...edit(draft) } } };
    }),

  send: async (key, chatId) => {
    const draft = get().composer(key);
    const trimmed = draft.text.trim();
    if (draft.sending || (trimmed === "" && draft.files.length === 0)) return null;
    const typed = draft.text;
    const waiting = draft.files;
    // The input empties while the message is out and, if it does not arrive, the message comes
    // back before whatever was typed or attached meanwhile.
    get().editComposer(key, () => ({ text: "", files: [], error: null, sending: true }));
    const result = await sendSupportMessage(chatId, trimmed, waiting);
    if (!result.ok) {
      get().editComposer(key, (now) => ({
        text: mergeText(typed, now.text),
        files: mergeItems(waiting, now.files, byId),
        error: result.error,
        sending: false,
      }));
      return { chatId: result.chatId };
    }
    const kept = new Set(result.failedFiles.map(byId));
    waiting.filter((f) => !kept.has(f.id)).forEach(releasePreview);
    get().editComposer(key, (now) => ({
      files: mergeItems(result.failedFiles, now.files, byId),
      error: result.error,
      sending: false,
    }));
    return { chatId: result.chatId };
  },

  resetComposer: (key) => {
    const draft = get().composer(key);
    // A send under way keeps its files; they come back if it fails.
    draft.files.forEach(releasePreview);
    get().editComposer(key, () => ({ text: "", files: [], error: null }));
  },

  setWidget: (patch) => set(patch),

  editBug: (edit) => set((state) => ({ bug: edit(state.bug) })),
  setBugError: (bugError) => set({ bugError }),

  submitBug: async () => {
    const { bug, bugSending } = get();
    if (bugSending || bug.title.trim() === "") return;
    set({ bugSending: true, bugError: null });
    const sent = bug;
    const chatBefore = get().widgetChatId;
    const result = await submitBugReport(sent.chatId, sent.title, sent.description, sent.files);
    // The report's chat becomes the widget's current chat, unless the user has chosen another
    // one while it went out.
    if (result.chatId !== null && get().widgetChatId === chatBefore)
      set({ widgetChatId: result.chatId });
    if (!result.ok) {
      set((state) => ({
        bugSending: false,
        bugError: result.error,
        bug: { ...state.bug, chatId: result.chatId },
      }));
      return;
    }
    sent.files.forEach(releasePreview);
    // Anything put in the form while the report went out stays for the next one.
    set((state) => ({
      bugSending: false,
      bug: {
        title: state.bug.title === sent.title ? "" : state.bug.title,
        description: state.bug.description === sent.description ? "" : state.bug.description,
        files: state.bug.files.filter((f) => !sent.files.includes(f)),
        chatId: null,
      },
      bugOutcome: { chatId: result.chatId, missing: result.failedFiles.map((f) => f.file.name) },
    }));
  },

  resetBug: () => {
    const { bug, bugSending } = get();
    if (bugSending) return;
    bug.files.forEach(releasePreview);
    set({ bug: emptyBug(), bugError: null, bugOutcome: null });
  },

  clear: () => set(start()),
}));

// What was being written to support belongs to the account that wrote it.
eachAccountEnd(() => useSupportDraftStore.getState().clear());
