// The input of a support chat (widget and pop-out alike): the text, the files
// waiting to go, the typing signal and the send, which puts everything back
// and says why when it fails.
import { useCallback, useEffect, useRef, useState } from "react";
import { newUuid } from "../uuid";
import { ATTACHMENT_MAX_BYTES, tooLargeText } from "./attachmentEncoder";
import { sendSupportMessage, type WaitingFile } from "./supportSend";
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

export function releasePreview(waiting: WaitingFile): void {
  if (waiting.preview) URL.revokeObjectURL(waiting.preview);
}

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
 * `chatId` is the current chat (null: the first send starts one); `onChatStarted` learns the
 * chat a send created.
 */
export function useSupportComposer(
  chatId: string | null,
  onChatStarted: (chatId: string) => void,
): SupportComposer {
  const [text, setTextState] = useState("");
  const [files, setFiles] = useState<WaitingFile[]>([]);
  const [error, setError] = useState<string | null>(null);
  const [sending, setSending] = useState(false);
  const typing = useRef<TypingSignal | null>(null);
  typing.current ??= new TypingSignal(
    (id, on) => void useSupportStore.getState().sendTyping(id, on),
  );

  useEffect(() => {
    const signal = typing.current;
    return () => signal?.reset();
  }, [chatId]);

  const setText = useCallback(
    (next: string) => {
      setTextState(next);
      setError(null);
      if (chatId !== null) typing.current?.keystroke(chatId);
    },
    [chatId],
  );

  const addFiles = useCallback((chosen: Iterable<File>) => {
    const { accepted, error: refused } = acceptFiles(chosen);
    setFiles((list) => [...list, ...accepted]);
    setError(refused);
  }, []);

  const removeFile = useCallback((id: string) => {
    setFiles((list) => {
      const gone = list.find((f) => f.id === id);
      if (gone) releasePreview(gone);
      return list.filter((f) => f.id !== id);
    });
  }, []);

  const replaceFile = useCallback((id: string, file: File) => {
    setFiles((list) =>
      list.map((f) => {
        if (f.id !== id) return f;
        releasePreview(f);
        return { ...toWaitingFile(file), id };
      }),
    );
  }, []);

  const reset = useCallback(() => {
    typing.current?.reset();
    setTextState("");
    setFiles((list) => {
      list.forEach(releasePreview);
      return [];
    });
    setError(null);
  }, []);

  const send = useCallback(async () => {
    const trimmed = text.trim();
    if (sending || (trimmed === "" && files.length === 0)) return;
    const typed = text;
    const waiting = files;
    // The input empties while the message is out and refills if it does not arrive.
    setSending(true);
    setTextState("");
    setFiles([]);
    setError(null);
    typing.current?.reset();
    const result = await sendSupportMessage(chatId, trimmed, waiting);
    setSending(false);
    if (result.chatId !== null && result.chatId !== chatId) onChatStarted(result.chatId);
    if (!result.ok) {
      setTextState((current) => (current === "" ? typed : current));
      setFiles((current) => [...waiting, ...current]);
      setError(result.error);
      return;
    }
    const kept = new Set(result.failedFiles.map((f) => f.id));
    waiting.filter((f) => !kept.has(f.id)).forEach(releasePreview);
    if (result.failedFiles.length > 0) setFiles((current) => [...result.failedFiles, ...current]);
    setError(result.error);
  }, [chatId, files, onChatStarted, sending, text]);

  const stopTyping = useCallback(() => typing.current?.reset(), []);

  return {
    text,
    files,
    error,
    sending,
    setText,
    addFiles,
    removeFile,
    replaceFile,
    send,
    reset,
    stopTyping,
  };
}
