// The input of a support chat (widget and pop-out alike): the text and the files
// waiting to go, held in the support drafts, the typing signal and the send,
// which puts everything back and says why when it fails.
import { useCallback, useEffect, useRef } from "react";
import { newUuid } from "../uuid";
import { ATTACHMENT_MAX_BYTES, tooLargeText } from "./attachmentEncoder";
import {
  EMPTY_DRAFT,
  releasePreview,
  useSupportDraftStore,
  type ComposerDraft,
  type DraftKey,
} from "./supportDraftStore";
import type { WaitingFile } from "./supportSend";
import { useSupportStore } from "./supportStore";
import { TypingSignal } from "./typingSignal";

export const ATTACHMENT_ACCEPT = "image/*,.pdf,.txt,.log";

export function toWaitingFile(file: File): WaitingFile {
  return {
    id: newUuid(),
    file,
    preview: file.type.startsWith("image/") ? URL.createObjectURL(file) : undefined,
  };
}

export { releasePreview };

/** Splits chosen files into those that can go and the error for those over the cap. */
export function acceptFiles(files: Iterable<File>): {
  accepted: WaitingFile[];
  error: string | null;
} {
  const accepted: WaitingFile[] = [];
  let error: string | null = null;
  for (const file of files) {
    if (file.size > ATTACHMENT_MAX_BYTES) error = tooLargeText(file.name);
    else accepted.push(toWaitingFile(file));
  }
  return { accepted, error };
}

export interface SupportComposer {
  text: string;
  files: WaitingFile[];
  error: string | null;
  sending: boolean;
  setText: (text: string) => void;
  addFiles: (files: Iterable<File>) => void;
  removeFile: (id: string) => void;
  replaceFile: (id: string, file: File) => void;
  send: () => Promise<void>;
  /** Empties the input and the files and ends the typing signal. */
  reset: () => void;
  stopTyping: () => void;
}

/**
 * The input kept under `key` in the support drafts. `chatId` is the current chat (null: the
 * first send starts one); `onChatStarted` learns the chat a send created.
 */
export function useSupportComposer(
  key: DraftKey,
  chatId: string | null,
  onChatStarted: (chatId: string) => void,
): SupportComposer {
  const draft = useSupportDraftStore((state) => state.composers[key] ?? EMPTY_DRAFT);
  const typing = useRef<TypingSignal | null>(null);
  typing.current ??= new TypingSignal(
    (id, on) => void useSupportStore.getState().sendTyping(id, on),
  );
  const edit = useCallback(
    (change: (d: ComposerDraft) => Partial<ComposerDraft>) =>
      useSupportDraftStore.getState().editComposer(key, change),
    [key],
  );

  useEffect(() => {
    const signal = typing.current;
    return () => signal?.reset();
  }, [chatId]);

  const setText = useCallback(
    (next: string) => {
      edit(() => ({ text: next, error: null }));
      if (chatId !== null) typing.current?.keystroke(chatId);
    },
    [chatId, edit],
  );

  const addFiles = useCallback(
    (chosen: Iterable<File>) => {
      const { accepted, error: refused } = acceptFiles(chosen);
      edit((d) => ({ files: [...d.files, ...accepted], error: refused }));
    },
    [edit],
  );

  const removeFile = useCallback(
    (id: string) =>
      edit((d) => {
        const gone = d.files.find((f) => f.id === id);
        if (gone) releasePreview(gone);
        return { files: d.files.filter((f) => f.id !== id) };
      }),
    [edit],
  );

  const replaceFile = useCallback(
    (id: string, file: File) =>
      edit((d) => ({
        files: d.files.map((f) => {
          if (f.id !== id) return f;
          releasePreview(f);
          return { ...toWaitingFile(file), id };
        }),
      })),
    [edit],
  );

  const reset = useCallback(() => {
    typing.current?.reset();
    useSupportDraftStore.getState().resetComposer(key);
  }, [key]);

  const send = useCallback(async () => {
    const pending = useSupportDraftStore.getState().send(key, chatId);
    typing.current?.reset();
    const result = await pending;
    if (result?.chatId != null && result.chatId !== chatId) onChatStarted(result.chatId);
  }, [chatId, key, onChatStarted]);

  const stopTyping = useCallback(() => typing.current?.reset(), []);

  return {
    text: draft.text,
    files: draft.files,
    error: draft.error,
    sending: draft.sending,
    setText,
    addFiles,
    removeFile,
    replaceFile,
    send,
    reset,
    stopTyping,
  };
}
