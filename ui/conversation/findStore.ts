import { create } from "zustand";

export type FindScope = "main" | "designer";

export interface FindResult {
  id: string;
  role: string;
  agent?: string;
  snippet: string;
}

export interface FindState {
  open: boolean;
  scope: FindScope;
  query: string;
  results: FindResult[];
  activeIndex: number;
  searching: boolean;
  highlightId: string | null;
  jumping: boolean;
  openFind: (scope: FindScope) => void;
  closeFind: () => void;
  setQuery: (query: string) => void;
  setSearching: (searching: boolean) => void;
  setResults: (query: string, scope: string, results: FindResult[]) => void;
  setActiveIndex: (index: number) => void;
  setHighlight: (id: string | null) => void;
  setJumping: (jumping: boolean) => void;
}

export const useFindStore = create<FindState>()((set, get) => ({
  open: false,
  scope: "main",
  query: "",
  results: [],
  activeIndex: -1,
  searching: false,
  highlightId: null,
  jumping: false,
  openFind: (scope) => set({ open: true, scope }),
  closeFind: () =>
    set({
      open: false,
      query: "",
      results: [],
      activeIndex: -1,
      searching: false,
      highlightId: null,
    }),
  setQuery: (query) =>
    set(query === "" ? { query, results: [], activeIndex: -1, searching: false } : { query }),
  setSearching: (searching) => set({ searching }),
  setResults: (query, scope, results) => {
    const state = get();
    // An answer to an older query or another chat is dropped.
    if (query !== state.query.trim() || scope !== state.scope) return;
    set({ results, searching: false, activeIndex: results.length > 0 ? 0 : -1 });
  },
  setActiveIndex: (activeIndex) => set({ activeIndex }),
  setHighlight: (highlightId) => set({ highlightId }),
  setJumping: (jumping) => set({ jumping }),
}));
