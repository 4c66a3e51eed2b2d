// The design chat's composer: text with tag pills (held encoded, "⟦name⟧" per pill),
// attachments, notices, maximise, the send lock and the take-back of a stopped send.
// Drafts are mirrored into DraftStore per project.
import { create } from "zustand";
import { useConnectionStore } from "../../engine/connectionStore";
import { sendCancel, sendDesignerMessage } from "../../engine/outbound";
import { useAuthStore } from "../../platform/authStore";
import { newUuid } from "../../platform/uuid";
import { useProjectStore } from "../../platform/projectStore";
import { eachProjectEnd } from "../../shell/scopes";
import {
  filesThatFit,
  MAX_ATTACHMENTS,
  previewKind,
  sentHistory,
  shouldRestore,
} from "../../conversation/composerLogic";
import { NOT_CONNECTED_NOTICE } from "../../conversation/composerStore";
import { mergeItems, mergeText } from "../../conversation/mergeBack";
import { useDesignerConversationStore } from "../../conversation/designerConversationStore";
import { useDraftStore, type DraftAttachment } from "../../conversation/draftStore";
import type { Block } from "../../conversation/messageModel";
import { uploadUrl } from "../../conversation/paths";
import { uploadFile } from "../../conversation/upload";
import { useCanvasStore } from "../canvasStore";
import {
  captureFileName,
  tagsToSend,
  TAG_CLOSE,
  TAG_OPEN,
  validTagName,
  withoutPills,
  type TagFields,
} from "./canvasLogic";

export const SEND_LOCK_MS = 15_000;
export const DRAWING_FRESH_MS = 8000;
export const NOTICE_MS = 6000;
export const MEDIA_REFUSED_NOTICE =
  "Video and audio aren't supported here yet — attach screenshots or describe the reference instead.";
export const DRAWING_LOST_NOTICE =
  "Couldn't include your drawing — the message was sent without it.";

export interface DesignerAttachment extends DraftAttachment {
  preview?: string;
  hidden?: boolean;
}

export interface SentRecord {
  id: string;
  text: string;
  attachments: DesignerAttachment[];
  tags: TagFields[];
}

/** A send that waits for its capture and upload; a stop or project switch aborts it. */
interface PendingSend {
  projectId: string;
  record: SentRecord;
  added: boolean;
  aborted: boolean;
  /** Settles when the send is aborted, so a capture that never answers holds nothing up. */
  abortedSignal: Promise<null>;
  fireAbort: () => void;
}

export interface DesignerComposerState {
  projectId: string | null;
  /** Encoded text: pills as "⟦name⟧". */
  text: string;
  /** Bumped when the text is set from outside the editor, so the editor rebuilds. */
  revision: number;
  attachments: DesignerAttachment[];
  notice: string | null;
  maximized: boolean;
  sendLock: boolean;
  sending: boolean;
  /**
   * The last message sent until the designer shows it has it (its answer starts, or a snapshot
   * holds it); a snapshot without it means the link died under it, and it comes back.
   */
  awaiting: { projectId: string; record: SentRecord } | null;
  historyIndex: number;
  historySaved: string;
  loadProject: (projectId: string | null) => void;
  /** From the editor: does not rebuild it. */
  editorChanged: (text: string) => void;
  setText: (text: string) => void;
  setMaximized: (maximized: boolean) => void;
  showNotice: (notice: string) => void;
  send: () => Promise<boolean>;
  stop: () => void;
  addFiles: (files: File[]) => Promise<void>;
  removeAttachment: (index: number) => void;
  historyBack: () => boolean;
  historyForward: () => boolean;
  /** A sent message the designer never got comes back, before what was typed since. */
  giveBack: (record: SentRecord) => void;
  /** Takes the pills of tags that are no longer linked out of the text. */
  dropPills: (names: readonly string[]) => void;
}

const chat = () => useDesignerConversationStore.getState();
const canvas = () => useCanvasStore.getState();

let lockTimer: ReturnType<typeof setTimeout> | null = null;
let noticeTimer: ReturnType<typeof setTimeout> | null = null;
let pending: PendingSend | null = null;
let uploadQueue: Promise<void> = Promise.resolve();

function isMedia(file: File): boolean {
  const type = file.type.toLowerCase();
  if (type.startsWith("video/") || type.startsWith("audio/")) return true;
  return /\.(mp4|webm|mov|m4v|avi|mkv|mp3|wav|ogg|m4a|flac|aac)$/i.test(file.name);
}

function kindOf(mediaType: string): "image" | "file" {
  return previewKind(mediaType) === "image" ? "image" : "file";
}

function releasePreview(a: DesignerAttachment): void {
  if (a.preview?.startsWith("blob:") !== true) return;
  try {
    URL.revokeObjectURL(a.preview);
  } catch {
    // nothing held
  }
}

function previewFor(file: Blob, mediaType: string): string | undefined {
  if (previewKind(mediaType) === null || typeof URL.createObjectURL !== "function")
    return undefined;
  try {
    return URL.createObjectURL(file);
  } catch {
    return undefined;
  }
}

function userBlocks(text: string, attachments: readonly DesignerAttachment[]): Block[] {
  const blocks: Block[] = text.trim() === "" ? [] : [{ type: "text", content: text }];
  for (const a of attachments) {
    if (a.hidden) continue;
    blocks.push({ type: a.kind, filename: a.filename, path: a.path, media_type: a.media_type });
  }
  return blocks;
}

function tagFields(tags: readonly TagFields[]): TagFields[] {
  return tags.map(({ name, norbId, selector, snippet }) => ({ name, norbId, selector, snippet }));
}

/** Drafted tags as stored: anything unreadable is dropped. */
function draftedTags(list: readonly unknown[]): TagFields[] {
  const tags: TagFields[] = [];
  for (const raw of list) {
    if (raw === null || typeof raw !== "object") continue;
    const t = raw as Record<string, unknown>;
    if (!validTagName(t.name)) continue;
    tags.push({
      name: t.name,
      norbId: typeof t.norbId === "string" ? t.norbId : null,
      selector: typeof t.selector === "string" ? t.selector : "",
      snippet: typeof t.snippet === "string" ? t.snippet : "",
    });
  }
  return tags;
}

async function uploadCapture(projectId: string, blob: Blob, name: string) {
  const uploaded = await uploadFile(projectId, blob, name);
  return {
    filename: uploaded.filename,
    path: uploaded.path,
    media_type: uploaded.media_type || "image/png",
    kind: "image" as const,
  };
}

const byPath = (a: DesignerAttachment) => a.path;
const byName = (t: TagFields) => t.name;

/** A message that comes back to the composer joins what is there now. */
function mergedWith(
  record: SentRecord,
  text: string,
  attachments: readonly DesignerAttachment[],
  tags: readonly TagFields[],
) {
  return {
    text: mergeText(record.text, text),
    attachments: mergeItems(
      record.attachments.filter((a) => !a.hidden),
      attachments,
      byPath,
    ),
    tags: mergeItems(record.tags, tags, byName),
  };
}

function storable(attachments: readonly DesignerAttachment[]): DraftAttachment[] {
  return attachments.map(({ filename, path, media_type, kind }) => ({
    filename,
    path,
    media_type,
    kind,
  }));
}

export const useDesignerComposerStore = create<DesignerComposerState>()((set, get) => {
  const saveDraft = () => {
    const { projectId, text, attachments } = get();
    if (projectId === null) return;
    let draft = { text, attachments, tags: tagFields(canvas().linkedTags) };
    // A message on its way out is not sent until it has gone: the drafts hold it meanwhile.
    const p = pending;
    if (p !== null && p.projectId === projectId)
      draft = mergedWith(p.record, draft.text, draft.attachments, draft.tags);
    const drafts = useDraftStore.getState();
    drafts.setDesignerText(projectId, draft.text);
    drafts.setDesignerAttachments(projectId, storable(draft.attachments));
    drafts.setDesignerTags(projectId, draft.tags);
  };
  const releaseLock = () => {
    if (lockTimer !== null) clearTimeout(lockTimer);
    lockTimer = null;
    set({ sendLock: false });
  };
  /** The message comes back into the composer, after anything typed or attached since. */
  const putBack = (record: SentRecord) => {
    const { text, attachments } = get();
    const merged = mergedWith(record, text, attachments, tagFields(canvas().linkedTags));
    canvas().relinkTags(record.tags);
    set((s) => ({
      text: merged.text,
      revision: s.revision + 1,
      attachments: merged.attachments,
      historyIndex: -1,
    }));
    saveDraft();
  };
  /** The field lets go of what is being sent; the drafts keep it until it has gone out. */
  const clearForSend = (record: SentRecord) => {
    for (const tag of record.tags) canvas().unlinkTag(tag.name);
    const sent = new Set(record.attachments.map(byPath));
    set((s) => ({
      text: "",
      revision: s.revision + 1,
      attachments: s.attachments.filter((a) => !sent.has(a.path)),
      maximized: false,
      historyIndex: -1,
    }));
    saveDraft();
  };
  /** Ends a send that did not go out: its message comes back to its own project's composer. */
  const givePendingBack = (p: PendingSend) => {
    pending = null;
    if (p.added) chat().removeMessage(p.record.id);
    releaseLock();
    set({ sending: false });
    if (get().projectId === p.projectId) putBack(p.record);
    else {
      // The composer already shows another project: the message goes back to its own drafts.
      const drafts = useDraftStore.getState();
      const merged = mergedWith(
        p.record,
        drafts.getDesignerText(p.projectId),
        drafts.getDesignerAttachments(p.projectId),
        draftedTags(drafts.getDesignerTags(p.projectId)),
      );
      drafts.setDesignerText(p.projectId, merged.text);
      drafts.setDesignerAttachments(p.projectId, storable(merged.attachments));
      drafts.setDesignerTags(p.projectId, merged.tags);
    }
  };
  const abortPending = () => {
    const p = pending;
    if (p === null) return;
    p.aborted = true;
    p.fireAbort();
    givePendingBack(p);
  };

  return {
    projectId: null,
    text: "",
    revision: 0,
    attachments: [],
    notice: null,
    maximized: false,
    sendLock: false,
    sending: false,
    awaiting: null,
    historyIndex: -1,
    historySaved: "",

    loadProject: (projectId) => {
      if (projectId !== null && projectId === get().projectId) {
        // The same project again (the canvas opening): the composer already mirrors its drafts.
        set((s) => ({ revision: s.revision + 1 }));
        return;
      }
      if (pending !== null && pending.projectId !== projectId) abortPending();
      for (const a of get().attachments) releasePreview(a);
      if (projectId === null) {
        set((s) => ({ projectId, text: "", attachments: [], revision: s.revision + 1 }));
        return;
      }
      const drafts = useDraftStore.getState();
      // Links belong to their project: the new one's drafted tags replace the old one's.
      canvas().enterProject(draftedTags(drafts.getDesignerTags(projectId)));
      let text = drafts.getDesignerText(projectId);
      if (text === "") {
        text = canvas()
          .linkedTags.map((t) => `${TAG_OPEN}${t.name}${TAG_CLOSE} `)
          .join("");
      }
      const attachments = drafts.getDesignerAttachments(projectId).map((a) => {
        const { filename, path, media_type, kind } = a;
        const attachment: DesignerAttachment = { filename, path, media_type, kind };
        if (previewKind(media_type) !== null) attachment.preview = uploadUrl(projectId, path);
        return attachment;
      });
      set((s) => ({
        projectId,
        text,
        attachments,
        revision: s.revision + 1,
        maximized: false,
        notice: null,
        historyIndex: -1,
        historySaved: "",
      }));
    },

    editorChanged: (text) => {
      if (text === get().text) return;
      set({ text });
      saveDraft();
    },

    setText: (text) => {
      set((s) => ({ text, revision: s.revision + 1 }));
      saveDraft();
    },

    setMaximized: (maximized) => set({ maximized }),

    showNotice: (notice) => {
      if (noticeTimer !== null) clearTimeout(noticeTimer);
      set({ notice });
      noticeTimer = setTimeout(() => {
        noticeTimer = null;
        set({ notice: null });
      }, NOTICE_MS);
    },

    send: async () => {
      const { projectId, text, attachments, sendLock } = get();
      const conversation = chat();
      const answering = conversation.streamingMessageId !== null || conversation.inputDisabled;
      if (projectId === null || answering || sendLock || pending !== null) return false;
      if (text.trim() === "" && attachments.length === 0) return false;
      if (useAuthStore.getState().user === null) {
        useAuthStore.getState().setShowAuthModal(true);
        return false;
      }
      // The link drops anything sent while it is down: the text stays here instead.
      if (!useConnectionStore.getState().connected) {
        get().showNotice(NOT_CONNECTED_NOTICE);
        return false;
      }
      const ink = canvas();
      const now = Date.now();
      const drawing =
        ink.inkStrokes.length > 0 &&
        ink.lastInkAt !== null &&
        now - ink.lastInkAt <= DRAWING_FRESH_MS;
      const record: SentRecord = {
        id: newUuid(),
        text: text.trim(),
        attachments: attachments.slice(),
        tags: tagFields(ink.linkedTags),
      };
      const tags = tagsToSend(record.text, ink.linkedTags);
      set({ sendLock: true, sending: true });
      lockTimer = setTimeout(releaseLock, SEND_LOCK_MS);
      let fireAbort = () => undefined as void;
      const abortedSignal = new Promise<null>((resolve) => {
        fireAbort = () => resolve(null);
      });
      const p: PendingSend = {
        projectId,
        record,
        added: false,
        aborted: false,
        abortedSignal,
        fireAbort: () => fireAbort(),
      };
      pending = p;
      const addMessage = () => {
        // A snapshot that came in meanwhile may have replaced the chat: the message is shown again.
        if (chat().messages.some((m) => m.id === record.id)) return;
        chat().addMessage({
          id: record.id,
          role: "user",
          blocks: userBlocks(record.text, record.attachments),
          createdAt: new Date().toISOString(),
        });
        p.added = true;
      };
      clearForSend(record);
      if (!drawing) addMessage();

      const capture = ink.captureInkComposite;
      if (capture !== null && record.attachments.length < MAX_ATTACHMENTS) {
        try {
          const blob = await Promise.race([capture(), p.abortedSignal]);
          if (p.aborted) return false;
          if (blob === null) throw new Error("no image");
          const name = captureFileName(drawing, ink.selectedFile, Date.now());
          const uploaded = await Promise.race([
            uploadCapture(projectId, blob, name),
            p.abortedSignal,
          ]);
          if (uploaded === null) return false;
          if (p.aborted) return false;
          const attachment: DesignerAttachment = drawing
            ? { ...uploaded, preview: previewFor(blob, "image/png") }
            : { ...uploaded, hidden: true };
          record.attachments.push(attachment);
        } catch (error) {
          if (p.aborted) return false;
          if (drawing) {
            console.warn("[ink] drawing not included:", error);
            get().showNotice(DRAWING_LOST_NOTICE);
          }
        }
      } else if (drawing) {
        console.warn("[ink] no capture available — Preview not showing?");
        get().showNotice(DRAWING_LOST_NOTICE);
      }
      if (p.aborted) return false;
      const sentAttachments = record.attachments.map(({ path, filename, media_type, hidden }) =>
        hidden ? { path, filename, media_type, hidden: true } : { path, filename, media_type },
      );
      // The link may have gone while the capture and upload ran.
      if (
        !useConnectionStore.getState().connected ||
        !sendDesignerMessage(record.text, record.id, tags, sentAttachments)
      ) {
        givePendingBack(p);
        get().showNotice(NOT_CONNECTED_NOTICE);
        return false;
      }
      addMessage();
      pending = null;
      set({ sending: false });
      saveDraft();
      // Kept with the designer chat, which forgets it when its answer stops streaming: a later
      // stop never takes back a message that was answered.
      chat().setLastSentMessage(record);
      set({ awaiting: { projectId, record } });
      return true;
    },

    stop: () => {
      if (pending !== null) {
        abortPending();
        return;
      }
      const conversation = chat();
      const streamingId = conversation.streamingMessageId;
      const answering = streamingId !== null || conversation.inputDisabled || get().sendLock;
      if (!answering) return;
      const last = conversation.lastSentMessage as SentRecord | null;
      if (last !== null && shouldRestore(conversation.streamingStartedAt, Date.now())) {
        set({ awaiting: null });
        putBack(last);
        conversation.removeMessage(last.id);
        if (streamingId !== null) conversation.removeMessage(streamingId);
        conversation.stopStreaming();
        conversation.setInputDisabled(false);
        releaseLock();
        sendCancel("designer", last.id);
        return;
      }
      conversation.stopStreaming();
      sendCancel("designer");
    },

    addFiles: (files) => {
      const run = uploadQueue.then(async () => {
        const projectId = get().projectId;
        if (projectId === null) return;
        const refused = files.filter(isMedia);
        if (refused.length > 0) get().showNotice(MEDIA_REFUSED_NOTICE);
        const batch = filesThatFit(
          files.filter((f) => !isMedia(f)),
          get().attachments.length,
        );
        for (const file of batch) {
          if (get().projectId !== projectId || get().attachments.length >= MAX_ATTACHMENTS) break;
          try {
            const uploaded = await uploadFile(projectId, file, file.name);
            if (get().projectId !== projectId) break;
            const mediaType = uploaded.media_type || file.type;
            const attachment: DesignerAttachment = {
              filename: uploaded.filename,
              path: uploaded.path,
              media_type: mediaType,
              kind: kindOf(mediaType),
            };
            const preview = previewFor(file, mediaType);
            if (preview !== undefined) attachment.preview = preview;
            set((s) => ({ attachments: [...s.attachments, attachment] }));
            saveDraft();
          } catch (error) {
            console.warn("[upload] failed:", error);
            break;
          }
        }
      });
      uploadQueue = run.catch(() => undefined);
      return run;
    },

    removeAttachment: (index) => {
      const removed = get().attachments[index];
      if (removed === undefined) return;
      releasePreview(removed);
      set((s) => ({ attachments: s.attachments.filter((_, i) => i !== index) }));
      saveDraft();
    },

    giveBack: (record) => {
      putBack(record);
      get().showNotice(NOT_CONNECTED_NOTICE);
    },

    dropPills: (names) => {
      const text = withoutPills(get().text, names);
      if (text === get().text) return;
      set((s) => ({ text, revision: s.revision + 1 }));
      saveDraft();
    },

    historyBack: () => {
      const history = sentHistory(chat().messages);
      const { historyIndex, text } = get();
      const entry = history[historyIndex + 1];
      if (entry === undefined) return false;
      set((s) => ({
        historyIndex: historyIndex + 1,
        historySaved: historyIndex === -1 ? text : s.historySaved,
        text: entry,
        revision: s.revision + 1,
      }));
      return true;
    },

    historyForward: () => {
      const { historyIndex, historySaved } = get();
      if (historyIndex < 0) return false;
      const history = sentHistory(chat().messages);
      const next = historyIndex - 1;
      set((s) => ({
        historyIndex: next,
        text: next < 0 ? historySaved : (history[next] ?? historySaved),
        revision: s.revision + 1,
      }));
      return true;
    },
  };
});

// The designer starting to answer releases the send lock, and shows it has the message.
useDesignerConversationStore.subscribe((state, previous) => {
  const composer = useDesignerComposerStore.getState();
  const waiting = composer.awaiting;
  if (waiting !== null && state.messages !== previous.messages) {
    if (
      composer.projectId === waiting.projectId &&
      !state.messages.some((m) => m.id === waiting.record.id)
    ) {
      useDesignerComposerStore.setState({ awaiting: null });
      if (state.lastSentMessage !== null)
        useDesignerConversationStore.getState().setLastSentMessage(null);
      composer.giveBack(waiting.record);
    }
  }
  if (state.streamingMessageId !== null && previous.streamingMessageId === null) {
    if (useDesignerComposerStore.getState().awaiting !== null)
      useDesignerComposerStore.setState({ awaiting: null });
    if (lockTimer !== null) clearTimeout(lockTimer);
    lockTimer = null;
    if (useDesignerComposerStore.getState().sendLock) {
      useDesignerComposerStore.setState({ sendLock: false });
    }
  }
});

// Another page shown wipes its links: their pills leave the composer too, or they would look
// linked while sending nothing.
useCanvasStore.subscribe((state, previous) => {
  if (state.selectedFile === previous.selectedFile || state.selectedFile === null) return;
  if (previous.selectedFile === null) return;
  const kept = new Set(state.linkedTags.map((t) => t.name));
  const gone = previous.linkedTags.map((t) => t.name).filter((name) => !kept.has(name));
  if (gone.length > 0) useDesignerComposerStore.getState().dropPills(gone);
});

// The composer follows the selected project once the last one's scope has ended: the canvas
// has emptied by then, and the new project's drafted tags are linked after it. A send still
// waiting is aborted and its text goes back to that project's drafts.
eachProjectEnd(() =>
  useDesignerComposerStore.getState().loadProject(useProjectStore.getState().selectedProjectId),
);

/** For tests: forget module state between cases. */
export function resetDesignerComposer(): void {
  pending = null;
  if (lockTimer !== null) clearTimeout(lockTimer);
  lockTimer = null;
  useDesignerComposerStore.setState({
    projectId: null,
    text: "",
    attachments: [],
    notice: null,
    maximized: false,
    sendLock: false,
    sending: false,
    awaiting: null,
    historyIndex: -1,
  });
}
