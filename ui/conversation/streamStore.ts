import { create } from "zustand";
import {
  appendReasoningText,
  closeLastReasoning,
  closeReasoningTool,
  patchEvent,
  withLiveReasoning,
  type ReasoningEvent,
  type StreamEventPatch,
} from "./activityStream";
import type { TextKind } from "./messageModel";
import { addSegmentTool } from "./thinking";

export interface SubCodeEntry {
  kind: "code";
  id: string;
  filePath: string;
  content: string;
  status: "streaming" | "done";
  createdAt: number;
}

export type SubStreamEntry = ReasoningEvent | SubCodeEntry;

/** A stream longer than this drops its oldest PRUNE entries. */
export const STREAM_LIMIT = 600;
export const STREAM_PRUNE = 100;

export interface StreamState {
  /** Sub-agent id to its activity, oldest first. */
  streams: Record<string, SubStreamEntry[]>;
  reasonAppend: (subId: string, model: string, kind: TextKind, text: string) => void;
  reasonTool: (
    subId: string,
    model: string,
    callId: string,
    label: string,
    toolName: string,
  ) => void;
  reasonToolDone: (subId: string, callId: string, label: string, isError?: boolean) => void;
  pushEvent: (subId: string, entry: SubStreamEntry) => void;
  updateEvent: (subId: string, id: string, fields: StreamEventPatch) => void;
  setCodeContent: (subId: string, id: string, text: string) => void;
  clearSub: (subId: string) => void;
  retainOnly: (ids: string[]) => void;
}

function bounded(list: SubStreamEntry[]): SubStreamEntry[] {
  return list.length > STREAM_LIMIT ? list.slice(STREAM_PRUNE) : list;
}

export const useStreamStore = create<StreamState>()((set) => {
  const change = (subId: string, fn: (list: SubStreamEntry[]) => SubStreamEntry[]) =>
    set((state) => {
      // Sub-agent ids come from the Engine: inherited keys are no stream.
      const list = (Object.hasOwn(state.streams, subId) ? state.streams[subId] : undefined) ?? [];
      const next = fn(list);
      if (next === list) return state;
      return { streams: { ...state.streams, [subId]: bounded(next) } };
    });

  return {
    streams: {},
    reasonAppend: (subId, model, kind, text) =>
      change(subId, (list) => appendReasoningText(list, Date.now(), model, 1, kind, text)),
    reasonTool: (subId, model, callId, label, toolName) =>
      change(subId, (list) =>
        withLiveReasoning(list, Date.now(), (segments) =>
          addSegmentTool(segments, model, 1, callId, label, toolName),
        ),
      ),
    reasonToolDone: (subId, callId, label, isError) =>
      change(subId, (list) => closeReasoningTool(list, callId, label, isError)),
    pushEvent: (subId, entry) =>
      change(subId, (list) => [...closeLastReasoning(list, Date.now()), entry]),
    updateEvent: (subId, id, fields) => change(subId, (list) => patchEvent(list, id, fields)),
    setCodeContent: (subId, id, text) =>
      change(subId, (list) => {
        const index = list.findIndex((entry) => entry.id === id && entry.kind === "code");
        if (index < 0) return list;
        const next = list.slice();
        next[index] = { ...(list[index] as SubCodeEntry), content: text };
        return next;
      }),
    clearSub: (subId) =>
      set((state) => {
        if (!Object.hasOwn(state.streams, subId)) return state;
        const streams = { ...state.streams };
        delete streams[subId];
        return { streams };
      }),
    retainOnly: (ids) =>
      set((state) => {
        const keep = new Set(ids);
        const streams = Object.fromEntries(
          Object.entries(state.streams).filter(([id]) => keep.has(id)),
        );
        return { streams };
      }),
  };
});
