import { Terminal } from "@xterm/headless";
import { describe, expect, it } from "vitest";
import { applyStandardWidths } from "./terminalUnicode";

const cellsOf = (term: Terminal, text: string) =>
  new Promise<number>((resolve) => {
    term.write(`\r\u001b[2K${text}`, () => resolve(term.buffer.active.cursorX));
  });

describe("terminal character widths", () => {
  it.each([
    ["ASCII", "abc", 3],
    ["CJK", "中文", 4],
    ["an emoji", "😀", 2],
    ["a combining mark", "e\u0301", 1],
    ["a mix", "中😀e\u0301x", 6],
  ])("%s takes the cells a standard terminal gives it", async (_, text, cells) => {
    const term = new Terminal({ cols: 40, rows: 4, allowProposedApi: true });
    applyStandardWidths(term);
    expect(await cellsOf(term, text)).toBe(cells);
    term.dispose();
  });
});
