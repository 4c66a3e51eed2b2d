import { create } from "zustand";
import type { Question } from "./messageModel";

export interface DevQuestionBatch {
  batchId: string;
  blocking: boolean;
  questions: Question[];
  status: "streaming" | "pending" | "answered";
  createdAt: number;
  answers?: unknown;
}

export interface QuestionBatchState {
  pendingMainBatch: { batchId: string; questions: Question[] } | null;
  devBatches: DevQuestionBatch[];
  setPendingMain: (batchId: string, questions: Question[]) => void;
  clearPendingMain: () => void;
  addDevBatch: (batch: { batchId: string; blocking: boolean; questions: Question[] }) => void;
  upsertStreamingDevBatch: (batchId: string, questions: Question[], blocking: boolean) => void;
  markAnswered: (batchId: string, answers: unknown) => void;
  clear: (batchId: string) => void;
  resetDev: () => void;
  hasBlockingDev: () => boolean;
  pendingDevCount: () => number;
}

function withoutBatch(list: DevQuestionBatch[], batchId: string): DevQuestionBatch[] {
  return list.filter((batch) => batch.batchId !== batchId);
}

export const useQuestionBatchStore = create<QuestionBatchState>()((set, get) => ({
  pendingMainBatch: null,
  devBatches: [],
  setPendingMain: (batchId, questions) => set({ pendingMainBatch: { batchId, questions } }),
  clearPendingMain: () => set({ pendingMainBatch: null }),
  addDevBatch: ({ batchId, blocking, questions }) =>
    set((state) => ({
      devBatches: [
        ...withoutBatch(state.devBatches, batchId),
        { batchId, blocking, questions, status: "pending", createdAt: Date.now() },
      ],
    })),
  upsertStreamingDevBatch: (batchId, questions, blocking) =>
    set((state) => {
      const previous = state.devBatches.find((batch) => batch.batchId === batchId);
      const batch: DevQuestionBatch = {
        batchId,
        blocking,
        questions,
        status: "streaming",
        createdAt: previous?.createdAt ?? Date.now(),
      };
      if (!previous) return { devBatches: [...state.devBatches, batch] };
      return { devBatches: state.devBatches.map((b) => (b.batchId === batchId ? batch : b)) };
    }),
  markAnswered: (batchId, answers) =>
    set((state) => ({
      devBatches: state.devBatches.map((batch) =>
        batch.batchId === batchId ? { ...batch, status: "answered", answers } : batch,
      ),
      pendingMainBatch: state.pendingMainBatch?.batchId === batchId ? null : state.pendingMainBatch,
    })),
  clear: (batchId) =>
    set((state) => ({
      devBatches: withoutBatch(state.devBatches, batchId),
      pendingMainBatch: state.pendingMainBatch?.batchId === batchId ? null : state.pendingMainBatch,
    })),
  resetDev: () => set({ devBatches: [] }),
  hasBlockingDev: () => get().devBatches.some((b) => b.status === "pending" && b.blocking),
  pendingDevCount: () => get().devBatches.filter((b) => b.status === "pending").length,
}));
