// The shape shared by the project's configuration and its secrets.
import { create } from "zustand";

export interface ConfigSetState {
  values: Record<string, unknown>;
  schema: Record<string, unknown>;
  loaded: boolean;
  writingAgent: string | null;
  recentlySaved: Set<string>;
  /** Keys whose last save failed; the next change to them tries again. */
  unsaved: Set<string>;
  /** The values whose save failed: the rows show them, not the stored ones, until saved. */
  unsavedValues: Record<string, unknown>;
  setState: (values: Record<string, unknown>, schema: Record<string, unknown>) => void;
  applyUpdate: (values: Record<string, unknown>, schema: Record<string, unknown>) => void;
  setWriting: (agent: string | null) => void;
  flashSaved: (key: string) => void;
  clearSaveFlash: (key: string) => void;
  markUnsaved: (key: string, value?: unknown) => void;
  /** The Engine stored `value` for `key`: the set holds it too, so a redrawn row shows it. */
  valueSaved: (key: string, value: unknown) => void;
  reset: () => void;
}

/** The writing indicator goes out by itself after this long. */
export const WRITING_TIMEOUT_MS = 2500;
export const SAVED_FLASH_MS = 900;
/** Typed text is saved this long after the last keystroke. */
export const TYPING_COMMIT_MS = 800;

export function createConfigSetStore() {
  let writingTimer: ReturnType<typeof setTimeout> | null = null;
  const savedTimers = new Map<string, ReturnType<typeof setTimeout>>();

  return create<ConfigSetState>()((set) => {
    const stopWriting = () => {
      if (writingTimer !== null) clearTimeout(writingTimer);
      writingTimer = null;
    };
    const unflash = (key: string) =>
      set((state) => {
        if (!state.recentlySaved.has(key)) return state;
        const recentlySaved = new Set(state.recentlySaved);
        recentlySaved.delete(key);
        return { recentlySaved };
      });
    const replace = (values: Record<string, unknown>, schema: Record<string, unknown>) =>
      set({ values: values ?? {}, schema: schema ?? {}, loaded: true });
    return {
      values: {},
      schema: {},
      loaded: false,
      writingAgent: null,
      recentlySaved: new Set(),
      unsaved: new Set(),
      unsavedValues: {},
      setState: replace,
      applyUpdate: replace,
      setWriting: (agent) => {
        stopWriting();
        set({ writingAgent: agent });
        if (agent !== null) {
          writingTimer = setTimeout(() => {
            writingTimer = null;
            set({ writingAgent: null });
          }, WRITING_TIMEOUT_MS);
        }
      },
      flashSaved: (key) => {
        const old = savedTimers.get(key);
        if (old !== undefined) clearTimeout(old);
        set((state) => {
          const unsaved = new Set(state.unsaved);
          unsaved.delete(key);
          const unsavedValues = { ...state.unsavedValues };
          delete unsavedValues[key];
          return {
            recentlySaved: new Set(state.recentlySaved).add(key),
            unsaved,
            unsavedValues,
          };
        });
        savedTimers.set(
          key,
          setTimeout(() => {
            savedTimers.delete(key);
            unflash(key);
          }, SAVED_FLASH_MS),
        );
      },
      clearSaveFlash: (key) => {
        const timer = savedTimers.get(key);
        if (timer !== undefined) clearTimeout(timer);
        savedTimers.delete(key);
        unflash(key);
      },
      markUnsaved: (key, ...value) =>
        set((state) => ({
          unsaved: state.unsaved.has(key) ? state.unsaved : new Set(state.unsaved).add(key),
          unsavedValues:
            value.length > 0 ? { ...state.unsavedValues, [key]: value[0] } : state.unsavedValues,
        })),
      valueSaved: (key, value) => set((state) => ({ values: { ...state.values, [key]: value } })),
      reset: () => {
        stopWriting();
        for (const timer of savedTimers.values()) clearTimeout(timer);
        savedTimers.clear();
        set({
          values: {},
          schema: {},
          loaded: false,
          writingAgent: null,
          recentlySaved: new Set(),
          unsaved: new Set(),
          unsavedValues: {},
        });
      },
    };
  });
}
