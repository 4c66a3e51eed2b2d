// Spell checking for the shell's text-field menu: the host checks words with
// Hunspell and the English (United States) dictionary built into the program.
import type { ContextMenuItem } from "./contextMenuItem";
import { invoke } from "./host";
import { replaceSelection, type SpellingProvider } from "./rootContextMenu";

/** The dictionary's alphabet: English letters, apostrophes and the hyphen. */
const WORD_CHAR = /[A-Za-z'’-]/;
const CHECKED_WORD = /^[A-Za-z][A-Za-z'’-]+$/;
/** A letter or mark of any script: next to one, a run of English letters is part of a longer word. */
const ANY_LETTER = /[\p{L}\p{M}]/u;

export const MAX_SUGGESTIONS = 3;

export interface WordRange {
  word: string;
  start: number;
  end: number;
}

/** Only words of two or more word characters that begin with a letter are checked. */
export function isCheckedWord(word: string): boolean {
  return CHECKED_WORD.test(word);
}

/** The word around `position` in `text`, or null. */
export function wordAt(text: string, position: number): WordRange | null {
  if (text === "") return null;
  const at = Math.max(0, Math.min(position, text.length));
  let start = at;
  let end = at;
  while (start > 0 && WORD_CHAR.test(text.charAt(start - 1))) start -= 1;
  while (end < text.length && WORD_CHAR.test(text.charAt(end))) end += 1;
  return start === end ? null : { word: text.slice(start, end), start, end };
}

/**
 * Whether the range is a word of its own: "caf" in "café" or "ok" in "okú" is a piece of a word
 * the English dictionary cannot judge, and counts as correct.
 */
export function standsAlone(text: string, range: WordRange): boolean {
  return !ANY_LETTER.test(text.charAt(range.start - 1)) && !ANY_LETTER.test(text.charAt(range.end));
}

type DictionaryState = "idle" | "loading" | "loaded";
let dictionary: DictionaryState = "idle";

/** Page timing marks of the load, so start-up measurements can place it against the first paint. */
export const DICTIONARY_LOAD_MARK = "norb:dictionary-load";
export const DICTIONARY_LOADED_MARK = "norb:dictionary-loaded";

/** Starts loading the dictionary once; a failure leaves checking off until the next call. */
export function loadDictionary(): Promise<void> {
  if (dictionary !== "idle") return Promise.resolve();
  dictionary = "loading";
  performance.mark(DICTIONARY_LOAD_MARK);
  return invoke("spell_load").then(
    () => {
      dictionary = "loaded";
      performance.mark(DICTIONARY_LOADED_MARK);
    },
    (error: unknown) => {
      dictionary = "idle";
      console.warn("[spelling] dictionary not loaded:", error);
    },
  );
}

export const dictionaryLoaded = () => dictionary === "loaded";

interface SuggestAnswer {
  misspelt: boolean;
  suggestions: string[];
}

async function ask(word: string): Promise<SuggestAnswer> {
  if (!dictionaryLoaded() || !isCheckedWord(word)) return { misspelt: false, suggestions: [] };
  const answer = await invoke<SuggestAnswer>("spell_suggest", { word });
  return {
    misspelt: answer.misspelt === true,
    suggestions: Array.isArray(answer.suggestions)
      ? answer.suggestions
          .filter((s): s is string => typeof s === "string")
          .slice(0, MAX_SUGGESTIONS)
      : [],
  };
}

export async function isMisspelt(word: string): Promise<boolean> {
  return (await ask(word)).misspelt;
}

/** Up to three replacements; none for a correct word. */
export async function suggestionsFor(word: string): Promise<string[]> {
  const answer = await ask(word);
  return answer.misspelt ? answer.suggestions : [];
}

type TextField = HTMLInputElement | HTMLTextAreaElement;

function replaceWord(field: TextField, range: WordRange, replacement: string): void {
  // The text may have changed since the menu opened: only the same word is replaced.
  if (field.value.slice(range.start, range.end) !== range.word) return;
  field.focus();
  field.setSelectionRange(range.start, range.end);
  replaceSelection(field, replacement);
}

/** The menu's spelling section: null unless the word at the caret is misspelt. */
export const spellingMenu: SpellingProvider = async (field) => {
  if (!dictionaryLoaded()) return null;
  const caret = field.selectionStart ?? 0;
  const range = wordAt(field.value, caret);
  if (!range || !standsAlone(field.value, range)) return null;
  const answer = await ask(range.word);
  if (!answer.misspelt) return null;
  return answer.suggestions.map<ContextMenuItem>((suggestion) => ({
    label: suggestion,
    strong: true,
    onClick: () => replaceWord(field, range, suggestion),
  }));
};

/** Only for tests. */
export function setDictionaryStateForTesting(state: DictionaryState): void {
  dictionary = state;
}
