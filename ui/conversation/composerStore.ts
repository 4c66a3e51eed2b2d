// The main chat's composer: what is typed and attached, the stash slots, the
// reply-suggestion ghost and the sent-message history. Drafts are mirrored
// into DraftStore for the selected project on every change.
import { create } from "zustand";
import { sendCancel, sendUserMessage } from "../engine/engineLink";
import { useConnectionStore } from "../engine/connectionStore";
import { useAuthStore } from "../platform/authStore";
import { newUuid } from "../platform/uuid";
import {
  attachmentKind,
  filesThatFit,
  MAX_ATTACHMENTS,
  previewKind,
  sentHistory,
  shouldRestore,
  stashEnter,
  suggestionRest,
  SUGGESTION_ACCEPT_MS,
  SUGGESTION_MISMATCH_MS,
} from "./composerLogic";
import { useConversationStore } from "./conversationStore";
import { mergeItems, mergeText } from "./mergeBack";
import { EMPTY_SLOTS, useDraftStore, type DraftAttachment, type StashSlots } from "./draftStore";
import type { Block } from "./messageModel";
import { uploadUrl } from "./paths";
import { uploadFile } from "./upload";

export const NOT_CONNECTED_NOTICE = "NORB isn't connected yet. Try again in a moment.";

export interface ComposerAttachment extends DraftAttachment {
  /** Object URL of an image or video preview; in memory only. */
  preview?: string;
}

export interface UnconfirmedMessage {
  projectId: string;
  id: string;
  text: string;
  attachments: ComposerAttachment[];
}

export interface ComposerState {
  projectId: string | null;
  text: string;
  attachments: ComposerAttachment[];
  uploading: boolean;
  expanded: boolean;
  notice: string | null;
  stashOpen: boolean;
  stashSlots: StashSlots;
  /** Rest of the reply suggestion offered after the typed text, or null. */
  ghost: string | null;
  accepting: boolean;
  /** Index into the sent history while browsing it, else -1. */
  historyIndex: number;
  historySaved: string;
  /**
   * The last message sent until the Engine shows it has it (its reply starts, or a snapshot
   * holds it): a link that died under it may have lost it, and then it comes back here.
   */
  unconfirmed: UnconfirmedMessage | null;
  loadProject: (projectId: string | null) => void;
  setText: (text: string) => void;
  setExpanded: (expanded: boolean) => void;
  send: () => boolean;
  stop: () => void;
  addFiles: (files: File[]) => Promise<void>;
  removeAttachment: (index: number) => void;
  replaceAttachment: (index: number, attachment: ComposerAttachment) => void;
  /** Uploads the annotated image and puts it in place of attachment `index`. */
  annotateAttachment: (index: number, file: File) => Promise<void>;
  acceptSuggestion: () => void;
  historyBack: () => boolean;
  historyForward: () => boolean;
  toggleStash: () => void;
  setStashOpen: (open: boolean) => void;
  stashEnter: (slot: number) => boolean;
  deleteStash: (slot: number) => void;
  refreshGhost: () => void;
}

let mismatchTimer: ReturnType<typeof setTimeout> | null = null;
let acceptTimer: ReturnType<typeof setTimeout> | null = null;
let ghostFor: string | null = null;
let ghostHidden = false;
let uploadQueue: Promise<void> = Promise.resolve();

function clearMismatch(): void {
  if (mismatchTimer !== null) clearTimeout(mismatchTimer);
  mismatchTimer = null;
}

function releasePreview(attachment: ComposerAttachment): void {
  if (attachment.preview?.startsWith("blob:") !== true) return;
  try {
    URL.revokeObjectURL(attachment.preview);
  } catch {
    // nothing held
  }
}

function makePreview(file: File, mediaType: string): string | undefined {
  if (previewKind(mediaType) === null || typeof URL.createObjectURL !== "function")
    return undefined;
  try {
    return URL.createObjectURL(file);
  } catch {
    return undefined;
  }
}

/**
 * Drafts come back from storage without previews (an in-memory handle does not outlive the
 * program); the Engine serves the uploaded file itself, as it does for sent messages.
 */
function withStoredPreview(projectId: string, stored: DraftAttachment): ComposerAttachment {
  // Older records may still hold a dead handle: only the upload's own fields are kept.
  const { filename, path, media_type, kind } = stored;
  const attachment: ComposerAttachment = { filename, path, media_type, kind };
  if (previewKind(media_type) !== null) attachment.preview = uploadUrl(projectId, path);
  return attachment;
}

function slotsWithPreviews(projectId: string, slots: StashSlots): StashSlots {
  return slots.map((slot) =>
    slot === null
      ? null
      : { ...slot, attachments: slot.attachments.map((a) => withStoredPreview(projectId, a)) },
  ) as StashSlots;
}

export const useComposerStore = create<ComposerState>()((set, get) => {
  const saveDraft = () => {
    const { projectId, text, attachments } = get();
    if (projectId === null) return;
    const drafts = useDraftStore.getState();
    drafts.setChatText(projectId, text);
    drafts.setChatAttachments(projectId, attachments);
  };
  const saveStash = (slots: StashSlots) => {
    set({ stashSlots: slots });
    const { projectId } = get();
    if (projectId !== null) useDraftStore.getState().setChatStashes(projectId, slots);
  };
  const uploadBatch = async (files: File[]) => {
    const batch = filesThatFit(files, get().attachments.length);
    const projectId = get().projectId;
    if (projectId === null || batch.length === 0) return;
    set({ uploading: true });
    try {
      for (const file of batch) {
        if (get().projectId !== projectId || get().attachments.length >= MAX_ATTACHMENTS) break;
        let uploaded;
        try {
          uploaded = await uploadFile(projectId, file, file.name);
        } catch (error) {
          // A failed upload ends the batch; what is attached so far stays.
          console.warn("[upload] failed:", error);
          break;
        }
        if (get().projectId !== projectId) break;
        const mediaType = uploaded.media_type || file.type;
        const attachment: ComposerAttachment = {
          filename: uploaded.filename,
          path: uploaded.path,
          media_type: mediaType,
          kind: attachmentKind(mediaType),
        };
        const preview = makePreview(file, mediaType);
        if (preview !== undefined) attachment.preview = preview;
        set((state) => ({ attachments: [...state.attachments, attachment], notice: null }));
        saveDraft();
      }
    } finally {
      set({ uploading: false });
    }
  };
  const putInput = (text: string, attachments: ComposerAttachment[]) => {
    set({ text, attachments, historyIndex: -1, notice: null });
    saveDraft();
    get().refreshGhost();
  };

  return {
    projectId: null,
    text: "",
    attachments: [],
    uploading: false,
    expanded: false,
    notice: null,
    stashOpen: false,
    stashSlots: EMPTY_SLOTS,
    ghost: null,
    accepting: false,
    historyIndex: -1,
    historySaved: "",
    unconfirmed: null,

    loadProject: (projectId) => {
      for (const attachment of get().attachments) releasePreview(attachment);
      const drafts = useDraftStore.getState();
      set({
        projectId,
        text: projectId === null ? "" : drafts.getChatText(projectId),
        attachments:
          projectId === null
            ? []
            : drafts.getChatAttachments(projectId).map((a) => withStoredPreview(projectId, a)),
        stashSlots:
          projectId === null
            ? EMPTY_SLOTS
            : slotsWithPreviews(projectId, drafts.getChatStashes(projectId)),
        expanded: false,
        notice: null,
        historyIndex: -1,
        historySaved: "",
      });
      get().refreshGhost();
    },

    setText: (text) => {
      set({ text, notice: null });
      saveDraft();
      get().refreshGhost();
    },

    setExpanded: (expanded) => set({ expanded }),

    send: () => {
      const { projectId, text, attachments } = get();
      const chat = useConversationStore.getState();
      if (projectId === null || chat.inputDisabled || chat.streamingMessageId !== null)
        return false;
      const content = text.trim();
      if (content === "" && attachments.length === 0) return false;
      // The link drops anything sent while it is down, so the message stays here instead.
      if (useAuthStore.getState().user !== null && !useConnectionStore.getState().connected) {
        set({ notice: NOT_CONNECTED_NOTICE });
        return false;
      }
      const id = newUuid();
      const records = attachments.map(({ filename, path, media_type, kind }) => ({
        filename,
        path,
        media_type,
        kind,
      }));
      if (!sendUserMessage(projectId, content, id, records.length > 0 ? records : undefined)) {
        return false;
      }
      const blocks: Block[] = content === "" ? [] : [{ type: "text", content }];
      for (const a of records) {
        blocks.push({ type: a.kind, filename: a.filename, path: a.path, media_type: a.media_type });
      }
      chat.addMessage({ id, role: "user", blocks, createdAt: new Date().toISOString() });
      chat.setReplySuggestion(null);
      // The previous message can no longer be restored; its previews are not needed.
      const kept = new Set(attachments.map((a) => a.preview));
      for (const a of (chat.lastSentMessage?.attachments ?? []) as ComposerAttachment[]) {
        if (!kept.has(a.preview)) releasePreview(a);
      }
      chat.setLastSentMessage({ id, text: content, attachments });
      set({
        text: "",
        attachments: [],
        expanded: false,
        historyIndex: -1,
        notice: null,
        unconfirmed: { projectId, id, text: content, attachments },
      });
      saveDraft();
      get().refreshGhost();
      return true;
    },

    stop: () => {
      const chat = useConversationStore.getState();
      const streamingId = chat.streamingMessageId;
      if (streamingId === null || chat.inputDisabled) return;
      const last = chat.lastSentMessage;
      if (last !== null && shouldRestore(chat.streamingStartedAt, Date.now())) {
        // The message comes back before anything typed or attached since it went.
        const { text, attachments } = get();
        set({ unconfirmed: null });
        putInput(
          mergeText(last.text, text),
          mergeItems((last.attachments ?? []) as ComposerAttachment[], attachments, (a) => a.path),
        );
        chat.removeMessage(last.id);
        chat.removeMessage(streamingId);
        chat.stopStreaming();
        sendCancel("main", last.id);
        return;
      }
      chat.stopStreaming();
      sendCancel("main");
    },

    addFiles: (files) => {
      // Batches wait for each other: side by side they would both count the same free room.
      const run = uploadQueue.then(() => uploadBatch(files));
      uploadQueue = run.catch(() => undefined);
      return run;
    },

    removeAttachment: (index) => {
      const attachments = get().attachments;
      const removed = attachments[index];
      if (removed === undefined) return;
      releasePreview(removed);
      set({ attachments: attachments.filter((_, i) => i !== index) });
      saveDraft();
    },

    replaceAttachment: (index, attachment) => {
      const attachments = get().attachments.slice();
      const previous = attachments[index];
      if (previous === undefined) return;
      releasePreview(previous);
      attachments[index] = attachment;
      set({ attachments });
      saveDraft();
    },

    annotateAttachment: async (index, file) => {
      const { projectId, attachments } = get();
      const original = attachments[index];
      if (projectId === null || original === undefined) return;
      let uploaded;
      try {
        uploaded = await uploadFile(projectId, file, original.filename);
      } catch (error) {
        console.warn("[upload] annotated image failed:", error);
        return;
      }
      // The list may have changed while uploading: find the original again.
      const at = get().attachments.indexOf(original);
      if (at < 0 || get().projectId !== projectId) return;
      const mediaType = uploaded.media_type || "image/png";
      const replacement: ComposerAttachment = {
        filename: original.filename,
        path: uploaded.path,
        media_type: mediaType,
        kind: "image",
      };
      const preview = makePreview(file, mediaType);
      if (preview !== undefined) replacement.preview = preview;
      get().replaceAttachment(at, replacement);
    },

    acceptSuggestion: () => {
      const suggestion = useConversationStore.getState().replySuggestion;
      const { ghost, accepting } = get();
      if (suggestion === null || ghost === null || ghost === "" || accepting) return;
      set({ accepting: true });
      if (acceptTimer !== null) clearTimeout(acceptTimer);
      acceptTimer = setTimeout(() => {
        acceptTimer = null;
        set({ accepting: false });
        get().setText(suggestion);
      }, SUGGESTION_ACCEPT_MS);
    },

    historyBack: () => {
      const history = sentHistory(useConversationStore.getState().messages);
      const { historyIndex, text } = get();
      const next = historyIndex + 1;
      const entry = history[next];
      if (entry === undefined) return false;
      set({
        historyIndex: next,
        historySaved: historyIndex === -1 ? text : get().historySaved,
        text: entry,
      });
      saveDraft();
      get().refreshGhost();
      return true;
    },

    historyForward: () => {
      const { historyIndex, historySaved } = get();
      if (historyIndex < 0) return false;
      const history = sentHistory(useConversationStore.getState().messages);
      const next = historyIndex - 1;
      set({ historyIndex: next, text: next < 0 ? historySaved : (history[next] ?? historySaved) });
      saveDraft();
      get().refreshGhost();
      return true;
    },

    toggleStash: () => set((state) => ({ stashOpen: !state.stashOpen })),
    setStashOpen: (stashOpen) => set({ stashOpen }),

    stashEnter: (index) => {
      const { stashSlots, text, attachments } = get();
      const result = stashEnter(stashSlots[index] ?? null, { text, attachments });
      if (result === null) return false;
      const slots = stashSlots.slice() as StashSlots;
      slots[index] = result.slot;
      saveStash(slots);
      putInput(result.input.text, result.input.attachments);
      return true;
    },

    deleteStash: (index) => {
      const slots = get().stashSlots.slice() as StashSlots;
      slots[index] = null;
      saveStash(slots);
    },

    refreshGhost: () => {
      const suggestion = useConversationStore.getState().replySuggestion;
      if (suggestion === null || suggestion === "") {
        clearMismatch();
        ghostFor = null;
        ghostHidden = false;
        if (get().ghost !== null) set({ ghost: null });
        return;
      }
      if (suggestion !== ghostFor) {
        clearMismatch();
        ghostFor = suggestion;
        ghostHidden = false;
      }
      const rest = suggestionRest(get().text, suggestion);
      if (rest !== null) {
        clearMismatch();
        ghostHidden = false;
        set({ ghost: rest });
        return;
      }
      if (ghostHidden) {
        set({ ghost: null });
        return;
      }
      if (mismatchTimer === null && get().ghost !== null) {
        mismatchTimer = setTimeout(() => {
          mismatchTimer = null;
          ghostHidden = true;
          set({ ghost: null });
        }, SUGGESTION_MISMATCH_MS);
      }
    },
  };
});

// A new or cleared suggestion from the Engine re-evaluates what is offered.
useConversationStore.subscribe((state, previous) => {
  if (state.replySuggestion !== previous.replySuggestion) {
    useComposerStore.getState().refreshGhost();
  }
});

/** A sent message the Engine's snapshot does not hold never arrived: it comes back to the input. */
function giveBackUnarrived(message: UnconfirmedMessage): void {
  const composer = useComposerStore.getState();
  useComposerStore.setState({ unconfirmed: null });
  const text = mergeText(message.text, composer.text);
  const attachments = mergeItems(message.attachments, composer.attachments, (a) => a.path);
  if (composer.projectId === message.projectId) {
    useComposerStore.setState({ text, attachments, notice: NOT_CONNECTED_NOTICE });
    composer.refreshGhost();
  }
  const drafts = useDraftStore.getState();
  drafts.setChatText(message.projectId, text);
  drafts.setChatAttachments(message.projectId, attachments);
}

// The Engine has a sent message once its reply starts or a snapshot of its project holds it.
useConversationStore.subscribe((state, previous) => {
  const message = useComposerStore.getState().unconfirmed;
  if (message === null) return;
  if (state.streamingMessageId !== null && previous.streamingMessageId === null) {
    useComposerStore.setState({ unconfirmed: null });
    return;
  }
  const landed = previous.initialLoading && !state.initialLoading;
  if (!landed || useComposerStore.getState().projectId !== message.projectId) return;
  if (state.messages.some((m) => m.id === message.id))
    useComposerStore.setState({ unconfirmed: null });
  else giveBackUnarrived(message);
});
