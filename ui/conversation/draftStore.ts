// Everything typed but not yet sent, per project and per question batch, kept
// in one persisted record so it survives restarts.
import { useMemo } from "react";
import { create } from "zustand";
import { readJsonKey, writeJsonKey } from "../platform/storage";
import { ownEntry } from "../engine/records";
import { readDraft, type Drafts } from "./questionAnswers";

export const DRAFTS_KEY = "norb_drafts";
export const DRAFT_WRITE_DELAY_MS = 200;

export interface DraftAttachment {
  filename: string;
  path: string;
  media_type: string;
  kind: "image" | "file";
}

export interface StashSlot {
  text: string;
  attachments: DraftAttachment[];
}

export type StashSlots = [StashSlot | null, StashSlot | null, StashSlot | null];

export interface AnswerDraft {
  selected: string[];
  text: string;
  note: string;
}

export interface DraftRecord {
  chatText: Record<string, string>;
  chatAttachments: Record<string, DraftAttachment[]>;
  chatStashes: Record<string, StashSlots>;
  questions: Record<string, Record<string, AnswerDraft>>;
  designerText: Record<string, string>;
  designerAttachments: Record<string, DraftAttachment[]>;
  designerTags: Record<string, unknown[]>;
}

const FIELDS: (keyof DraftRecord)[] = [
  "chatText",
  "chatAttachments",
  "chatStashes",
  "questions",
  "designerText",
  "designerAttachments",
  "designerTags",
];

export function emptyDrafts(): DraftRecord {
  return {
    chatText: {},
    chatAttachments: {},
    chatStashes: {},
    questions: {},
    designerText: {},
    designerAttachments: {},
    designerTags: {},
  };
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === "object" && !Array.isArray(value);
}

/** The stored record; anything unreadable starts empty, a damaged field alone is dropped. */
export function loadDrafts(): DraftRecord {
  const stored = readJsonKey(DRAFTS_KEY);
  const drafts = emptyDrafts();
  if (!isRecord(stored)) return drafts;
  for (const field of FIELDS) {
    const value = stored[field];
    if (isRecord(value)) (drafts as unknown as Record<string, unknown>)[field] = value;
  }
  return drafts;
}

/** Attachments as they may be stored: no preview handles, only the upload's record. */
export function storableAttachments(list: readonly DraftAttachment[]): DraftAttachment[] {
  return list.map(({ filename, path, media_type, kind }) => ({ filename, path, media_type, kind }));
}

function hasContent(draft: AnswerDraft): boolean {
  return draft.selected.length > 0 || draft.text !== "" || draft.note !== "";
}

function withEntry<T>(
  map: Record<string, T>,
  key: string,
  value: T | undefined,
): Record<string, T> {
  const next = { ...map };
  if (value === undefined) delete next[key];
  // Defined rather than assigned: keys are ids from outside, and "__proto__" is one too.
  else
    Object.defineProperty(next, key, {
      value,
      writable: true,
      enumerable: true,
      configurable: true,
    });
  return next;
}

export const EMPTY_SLOTS: StashSlots = [null, null, null];

export interface DraftState {
  drafts: DraftRecord;
  getChatText: (projectId: string) => string;
  setChatText: (projectId: string, text: string) => void;
  getChatAttachments: (projectId: string) => DraftAttachment[];
  setChatAttachments: (projectId: string, list: readonly DraftAttachment[]) => void;
  getChatStashes: (projectId: string) => StashSlots;
  setChatStashes: (projectId: string, slots: StashSlots) => void;
  getQuestionDraft: (batchId: string, questionId: string) => AnswerDraft | undefined;
  setQuestionDraft: (batchId: string, questionId: string, draft: AnswerDraft) => void;
  clearQuestionBatch: (batchId: string) => void;
  getDesignerText: (projectId: string) => string;
  setDesignerText: (projectId: string, text: string) => void;
  getDesignerAttachments: (projectId: string) => DraftAttachment[];
  setDesignerAttachments: (projectId: string, list: readonly DraftAttachment[]) => void;
  getDesignerTags: (projectId: string) => unknown[];
  setDesignerTags: (projectId: string, tags: unknown[]) => void;
  clearForProject: (projectId: string) => void;
  raw: () => DraftRecord;
  /** Writes the record now instead of after the quiet period. */
  flush: () => void;
}

let writeTimer: ReturnType<typeof setTimeout> | null = null;

export const useDraftStore = create<DraftState>()((set, get) => {
  const write = () => {
    if (writeTimer !== null) clearTimeout(writeTimer);
    writeTimer = null;
    writeJsonKey(DRAFTS_KEY, get().drafts);
  };
  const change = (update: (drafts: DraftRecord) => Partial<DraftRecord>) => {
    set((state) => ({ drafts: { ...state.drafts, ...update(state.drafts) } }));
    if (writeTimer !== null) clearTimeout(writeTimer);
    writeTimer = setTimeout(write, DRAFT_WRITE_DELAY_MS);
  };
  const list = <T>(value: readonly T[]) => (value.length > 0 ? value.slice() : undefined);
  return {
    drafts: loadDrafts(),
    getChatText: (projectId) => get().drafts.chatText[projectId] ?? "",
    setChatText: (projectId, text) =>
      change((d) => ({
        chatText: withEntry(d.chatText, projectId, text === "" ? undefined : text),
      })),
    getChatAttachments: (projectId) => get().drafts.chatAttachments[projectId] ?? [],
    setChatAttachments: (projectId, attachments) =>
      change((d) => ({
        chatAttachments: withEntry(
          d.chatAttachments,
          projectId,
          list(storableAttachments(attachments)),
        ),
      })),
    getChatStashes: (projectId) => {
      const slots = get().drafts.chatStashes[projectId];
      return Array.isArray(slots) && slots.length === 3 ? slots : EMPTY_SLOTS;
    },
    setChatStashes: (projectId, slots) =>
      change((d) => ({
        chatStashes: withEntry(
          d.chatStashes,
          projectId,
          slots.every((s) => s === null)
            ? undefined
            : (slots.map((s) =>
                s === null
                  ? null
                  : { text: s.text, attachments: storableAttachments(s.attachments) },
              ) as StashSlots),
        ),
      })),
    getQuestionDraft: (batchId, questionId) => {
      const batch = ownEntry(get().drafts.questions, batchId);
      return batch === undefined ? undefined : readDraft(ownEntry(batch, questionId));
    },
    setQuestionDraft: (batchId, questionId, draft) =>
      change((d) => {
        const batch = withEntry(
          ownEntry(d.questions, batchId) ?? {},
          questionId,
          hasContent(draft) ? draft : undefined,
        );
        return {
          questions: withEntry(
            d.questions,
            batchId,
            Object.keys(batch).length > 0 ? batch : undefined,
          ),
        };
      }),
    clearQuestionBatch: (batchId) =>
      change((d) => ({ questions: withEntry(d.questions, batchId, undefined) })),
    getDesignerText: (projectId) => get().drafts.designerText[projectId] ?? "",
    setDesignerText: (projectId, text) =>
      change((d) => ({
        designerText: withEntry(d.designerText, projectId, text === "" ? undefined : text),
      })),
    getDesignerAttachments: (projectId) => get().drafts.designerAttachments[projectId] ?? [],
    setDesignerAttachments: (projectId, attachments) =>
      change((d) => ({
        designerAttachments: withEntry(
          d.designerAttachments,
          projectId,
          list(storableAttachments(attachments)),
        ),
      })),
    getDesignerTags: (projectId) => get().drafts.designerTags[projectId] ?? [],
    setDesignerTags: (projectId, tags) =>
      change((d) => ({ designerTags: withEntry(d.designerTags, projectId, list(tags)) })),
    clearForProject: (projectId) =>
      change((d) => ({
        chatText: withEntry(d.chatText, projectId, undefined),
        chatAttachments: withEntry(d.chatAttachments, projectId, undefined),
        chatStashes: withEntry(d.chatStashes, projectId, undefined),
        designerText: withEntry(d.designerText, projectId, undefined),
        designerAttachments: withEntry(d.designerAttachments, projectId, undefined),
        designerTags: withEntry(d.designerTags, projectId, undefined),
      })),
    raw: () => get().drafts,
    flush: write,
  };
});

// A reload (the title bar's, or the one after a rewind) ends the page as a close does: the
// write waiting for its quiet period would die with it.
if (typeof window !== "undefined") {
  window.addEventListener("pagehide", () => useDraftStore.getState().flush());
}

const NO_ANSWERS: Drafts = new Map();

/** A batch's stored drafts as a map, each read by its own key. */
function draftsOf(batch: Readonly<Record<string, unknown>> | undefined): Drafts {
  if (batch === undefined) return NO_ANSWERS;
  const drafts = new Map<string, AnswerDraft>();
  for (const key of Object.keys(batch)) {
    const draft = readDraft(ownEntry(batch, key));
    if (draft !== undefined) drafts.set(key, draft);
  }
  return drafts;
}

/** The drafted answers of a batch as stored now (for a send, which reads them at its moment). */
export function questionDrafts(batchId: string): Drafts {
  return draftsOf(ownEntry(useDraftStore.getState().drafts.questions, batchId));
}

/**
 * The drafted answers of a question batch, by question key. Every view of the batch reads this
 * one copy, so an answer typed in one is the answer another submits.
 */
export function useQuestionDrafts(batchId: string): Drafts {
  const batch = useDraftStore((s) => ownEntry(s.drafts.questions, batchId));
  return useMemo(() => draftsOf(batch), [batch]);
}
