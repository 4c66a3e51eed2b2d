// Sending from a support chat and submitting a bug report. Nothing the user
// typed or attached is dropped on a failure: the caller gets back what did not
// go out, with the reason.
import { bugReportText, newChatLabel } from "./supportModel";
import { useSupportStore } from "./supportStore";

export interface WaitingFile {
  id: string;
  file: File;
  /** Object URL of an image, for its thumbnail. */
  preview?: string;
}

export type SendResult =
  | { ok: true; chatId: string; failedFiles: WaitingFile[]; error: string | null }
  | { ok: false; chatId: string | null; error: string };

const reason = (error: unknown, fallback: string) =>
  error instanceof Error && error.message !== "" ? error.message : fallback;

async function uploadAll(files: WaitingFile[]) {
  const ids: string[] = [];
  const failed: WaitingFile[] = [];
  const errors: string[] = [];
  for (const waiting of files) {
    const outcome = await useSupportStore
      .getState()
      .uploadAttachment(waiting.file, waiting.file.name);
    if ("id" in outcome) ids.push(outcome.id);
    else {
      failed.push(waiting);
      errors.push(outcome.error);
    }
  }
  return { ids, failed, errors };
}

/**
 * Sends `text` and `files` to `chatId`, first starting a "support" chat when there is none.
 * Files that could not be uploaded come back in `failedFiles`; when nothing could be sent the
 * result is not ok and the caller restores the input.
 */
export async function sendSupportMessage(
  chatId: string | null,
  text: string,
  files: WaitingFile[],
): Promise<SendResult> {
  const store = useSupportStore.getState();
  let target = chatId;
  if (target === null) {
    try {
      target = (await store.createChat("support", newChatLabel(text))).id;
    } catch (error) {
      return { ok: false, chatId: null, error: reason(error, "The chat could not be started.") };
    }
  }
  const { ids, failed, errors } = await uploadAll(files);
  if (text === "" && ids.length === 0) {
    return { ok: false, chatId: target, error: errors[0] ?? "Nothing could be sent." };
  }
  try {
    await useSupportStore.getState().sendChatMessage(target, text || undefined, ids);
  } catch (error) {
    return { ok: false, chatId: target, error: reason(error, "The message could not be sent.") };
  }
  const error =
    failed.length === 0
      ? null
      : `Sent without ${failed.length === 1 ? failed[0]?.file.name : `${failed.length} files`}: ${errors[0]}`;
  return { ok: true, chatId: target, failedFiles: failed, error };
}

export type BugResult =
  | { ok: true; chatId: string; failedFiles: WaitingFile[] }
  | { ok: false; chatId: string | null; error: string };

/**
 * Files a bug report: a "bug" chat titled with the trimmed title (or `existingChatId` when an
 * earlier attempt already made one), then one message with the title in bold, the description
 * and the screenshots that uploaded.
 */
export async function submitBugReport(
  existingChatId: string | null,
  title: string,
  description: string,
  files: WaitingFile[],
): Promise<BugResult> {
  let chatId = existingChatId;
  if (chatId === null) {
    try {
      chatId = (await useSupportStore.getState().createChat("bug", title.trim())).id;
    } catch (error) {
      return { ok: false, chatId: null, error: reason(error, "The report could not be started.") };
    }
  }
  const { ids, failed } = await uploadAll(files);
  try {
    await useSupportStore
      .getState()
      .sendChatMessage(chatId, bugReportText(title, description), ids);
  } catch (error) {
    return { ok: false, chatId, error: reason(error, "The report could not be sent.") };
  }
  return { ok: true, chatId, failedFiles: failed };
}
