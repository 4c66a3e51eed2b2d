// Sending the user's answers to a question batch, from the chat or the developer dock.
import { useConnectionStore } from "../engine/connectionStore";
import { sendWS } from "../engine/engineLink";
import { useConversationStore } from "./conversationStore";
import { useDraftStore, type AnswerDraft } from "./draftStore";
import { useQuestionBatchStore } from "./questionBatchStore";

/**
 * Sends the answers (an empty object skips the batch) and shows the batch as answered.
 * False while the Engine link is down: the link would drop the answers, so the batch and
 * its drafts stay as they are.
 */
export function submitQuestionBatch(
  batchId: string,
  answers: Record<string, AnswerDraft>,
): boolean {
  if (!useConnectionStore.getState().connected) return false;
  sendWS({ type: "submit_questions", data: { batch_id: batchId, answers } });
  useDraftStore.getState().clearQuestionBatch(batchId);
  useConversationStore.getState().markAgentQuestionsAnswered(batchId, answers);
  useQuestionBatchStore.getState().markAnswered(batchId, answers);
  return true;
}
