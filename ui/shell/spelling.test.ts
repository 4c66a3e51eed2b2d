import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { setHostTransportForTesting } from "./host";
import { menuForAsync } from "./rootContextMenu";
import {
  isCheckedWord,
  isMisspelt,
  loadDictionary,
  setDictionaryStateForTesting,
  spellingMenu,
  suggestionsFor,
  wordAt,
} from "./spelling";
import { setSpellingProvider } from "./rootContextMenu";

describe("wordAt", () => {
  it.each([
    ["I recieve mail", 4, { word: "recieve", start: 2, end: 9 }],
    ["I recieve mail", 2, { word: "recieve", start: 2, end: 9 }],
    ["I recieve mail", 9, { word: "recieve", start: 2, end: 9 }],
    ["we don’t know", 6, { word: "don’t", start: 3, end: 8 }],
    ["a well-known word", 15, { word: "word", start: 13, end: 17 }],
    ["a well-known café", 15, { word: "caf", start: 13, end: 16 }],
    ["скажи привет", 8, null],
    ["two  spaces", 4, null],
    ["", 0, null],
    ["end.", 4, null],
  ])("%s at %i", (text, position, expected) => {
    expect(wordAt(text, position)).toEqual(expected);
  });
});

describe("which words are checked", () => {
  it.each([
    ["recieve", true],
    ["café", false],
    ["привет", false],
    ["你好", false],
    ["don't", true],
    ["a", false],
    ["abc1", false],
    ["-dash", false],
    ["'quoted", false],
  ])("%s: %s", (word, checked) => {
    expect(isCheckedWord(word)).toBe(checked);
  });
});

describe("spelling through the host", () => {
  const asked: string[] = [];
  let loadFails = false;

  beforeEach(() => {
    asked.length = 0;
    loadFails = false;
    setDictionaryStateForTesting("idle");
    setHostTransportForTesting({
      isNative: true,
      windowLabel: "main",
      invoke: async (command, args) => {
        asked.push(command);
        if (command === "spell_load") {
          if (loadFails) throw new Error("no dictionary");
          return null;
        }
        const word = String(args.word);
        return word === "recieve"
          ? { misspelt: true, suggestions: ["receive", "relieve", "reprieve", "receiver"] }
          : { misspelt: false, suggestions: [] };
      },
    });
    setSpellingProvider(spellingMenu);
  });
  afterEach(() => {
    setHostTransportForTesting(undefined);
    setSpellingProvider(undefined);
  });

  it("answers nothing until the dictionary has loaded, and loads it once", async () => {
    expect(await isMisspelt("recieve")).toBe(false);
    expect(asked).toEqual([]);
    await Promise.all([loadDictionary(), loadDictionary()]);
    expect(asked).toEqual(["spell_load"]);
    expect(await isMisspelt("recieve")).toBe(true);
    expect(await suggestionsFor("recieve")).toEqual(["receive", "relieve", "reprieve"]);
    expect(await suggestionsFor("receive")).toEqual([]);
    expect(await isMisspelt("x")).toBe(false);
  });

  it("may be started again after a failed load", async () => {
    loadFails = true;
    await loadDictionary();
    expect(await isMisspelt("recieve")).toBe(false);
    loadFails = false;
    await loadDictionary();
    expect(await isMisspelt("recieve")).toBe(true);
  });

  it("offers bold suggestions in the field's menu and replaces the word under the caret", async () => {
    await loadDictionary();
    document.body.innerHTML = '<div spellcheck="true"><textarea>I recieve mail</textarea></div>';
    const field = document.querySelector("textarea")!;
    field.setSelectionRange(5, 5);
    const menu = await menuForAsync(field);
    expect(menu?.slice(0, 4).map((item) => [item.label, item.strong])).toEqual([
      ["receive", true],
      ["relieve", true],
      ["reprieve", true],
      [undefined, undefined],
    ]);
    menu?.[0]?.onClick?.();
    expect(field.value).toBe("I receive mail");

    field.value = "all correct";
    field.setSelectionRange(2, 2);
    expect((await menuForAsync(field))?.[0]?.label).not.toBe("No suggestions");
  });

  it.each([
    ["a word of another script", "скажи привет", 8],
    ["a word of another script", "说你好", 2],
    ["English letters inside a longer word", "a café", 3],
  ])("offers no spelling for %s", async (_what, text, caret) => {
    await loadDictionary();
    const words: string[] = [];
    // The English dictionary rejects every one of these words.
    setHostTransportForTesting({
      isNative: true,
      windowLabel: "main",
      invoke: async (_command, args) => {
        words.push(String(args.word));
        return { misspelt: true, suggestions: [] };
      },
    });
    document.body.innerHTML = '<input spellcheck="true">';
    const field = document.querySelector("input")!;
    field.value = text;
    field.setSelectionRange(caret, caret);
    expect((await menuForAsync(field))?.[0]?.label).not.toBe("No suggestions");
    expect(words).toEqual([]);
  });

  it("says so when a misspelt word has no suggestions", async () => {
    await loadDictionary();
    setHostTransportForTesting({
      isNative: true,
      windowLabel: "main",
      invoke: async () => ({ misspelt: true, suggestions: [] }),
    });
    document.body.innerHTML = '<input spellcheck="true" value="qzxv">';
    const field = document.querySelector("input")!;
    field.setSelectionRange(1, 1);
    const menu = await menuForAsync(field);
    expect(menu?.[0]).toMatchObject({ label: "No suggestions", disabled: true });
  });
});
