import { describe, expect, it } from "vitest";
import { stripAnsi } from "./terminalAnsi";
import { commandForShell, commandLabel, paneTitleFrom } from "./terminalText";

const ESC = "\u001b";

describe("stripAnsi", () => {
  it.each([
    ["colours", `${ESC}[1;32mok${ESC}[0m`, "ok"],
    ["cursor hidden and shown (private mode)", `${ESC}[?25lwork${ESC}[?25h`, "work"],
    ["alternate screen", `${ESC}[?1049hvim${ESC}[?1049l`, "vim"],
    ["erase line and move", `a${ESC}[2K${ESC}[1Gb`, "ab"],
    ["window title ended by BEL", `${ESC}]0;title\u0007text`, "text"],
    ["hyperlink ended by ST", `${ESC}]8;;http://x${ESC}\\link${ESC}]8;;${ESC}\\`, "link"],
    ["charset selection", `${ESC}(Bplain`, "plain"],
    ["keypad mode", `${ESC}=x${ESC}>`, "x"],
    ["8-bit CSI", "\u009b31mred", "red"],
    ["device control string", `${ESC}Pq#0${ESC}\\after`, "after"],
    ["plain text with brackets", "[not an escape]", "[not an escape]"],
  ])("removes %s", (_, input, expected) => {
    expect(stripAnsi(input)).toBe(expected);
  });
});

describe("terminal text rules", () => {
  it.each([
    ["  ", null],
    ["C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe", "powershell"],
    ["/usr/bin/bash", "bash"],
    ["NODE.EXE", "NODE"],
    ["a very long title that goes on and on", "a very long title that g…"],
  ])("pane title from %j", (raw, expected) => {
    expect(paneTitleFrom(raw)).toBe(expected);
  });

  it.each([
    [undefined, "powershell"],
    ["\n  \n", "powershell"],
    ["\n  npm run dev\nnpm test", "npm run dev"],
    ["npm run build -- --watch --mode x", "npm run build -- --wat…"],
  ])("label for %j", (command, expected) => {
    expect(commandLabel(command)).toBe(expected);
  });

  it.each([
    ["npm test", "npm test\r"],
    ["a\r\nb\nc\n\n", "a\rb\rc\r"],
  ])("command %j as typed into a shell", (command, expected) => {
    expect(commandForShell(command)).toBe(expected);
  });
});
