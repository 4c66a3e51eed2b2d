import { Terminal } from "@xterm/headless";
import { afterEach, describe, expect, it } from "vitest";
import {
  MAX_MARKS,
  commandsOf,
  cutOutput,
  markCommand,
  stripPrompt,
  trackPane,
  untrackPane,
  wholeBufferOf,
} from "./terminalTracker";

const PANE = "pane-1";

function newTerminal(cols = 80): Terminal {
  const term = new Terminal({ cols, rows: 10, scrollback: 5000, allowProposedApi: true });
  trackPane(PANE, term);
  return term;
}

const write = (term: Terminal, text: string) =>
  new Promise<void>((resolve) => term.write(text, resolve));

/** Plays a shell session: the prompt, the user typing a command and Enter, then its output. */
async function typeCommand(term: Terminal, prompt: string, command: string, output: string[]) {
  await write(term, `${prompt}${command}`);
  markCommand(PANE);
  await write(term, `\r\n${output.map((line) => `${line}\r\n`).join("")}`);
}

afterEach(() => untrackPane(PANE));

describe("command tracker", () => {
  it.each([
    ["POSIX shell", "$ ", "echo hi", ["hi"]],
    ["bash with user and folder", "me@box:~/app# ", "ls -1", ["a.txt", "b.txt"]],
    ["PowerShell", "PS C:\\Users\\me> ", "Get-Date", ["Monday"]],
    ["cmd", "C:\\work>", "dir", ["file"]],
    ["zsh arrow", "~/app ❯ ", "pwd", ["/home/me/app"]],
  ])(
    "finds a command typed at a %s prompt and its output, not the next prompt",
    async (_, prompt, command, output) => {
      const term = newTerminal();
      await typeCommand(term, prompt, command, output);
      await write(term, prompt);
      expect(commandsOf(PANE)).toEqual([{ command, output: output.join("\n") }]);
    },
  );

  it("gives each command the output up to the next command", async () => {
    const term = newTerminal();
    await typeCommand(term, "$ ", "echo one", ["one"]);
    await typeCommand(term, "$ ", "echo two", ["two", "", "two again"]);
    await write(term, "$ ");
    expect(commandsOf(PANE)).toEqual([
      { command: "echo one", output: "one" },
      { command: "echo two", output: "two\n\ntwo again" },
    ]);
  });

  it("skips an Enter on an empty prompt and reads a command that wrapped across lines", async () => {
    const term = newTerminal(20);
    await write(term, "$ ");
    markCommand(PANE);
    await write(term, "\r\n");
    // 24 characters in a 20-column terminal: a soft wrap, with a blank at the wrap point.
    await typeCommand(term, "$ ", "echo abcdefghijklm nopq", ["abcdefghijklm nopq"]);
    expect(commandsOf(PANE)).toEqual([
      { command: "echo abcdefghijklm nopq", output: "abcdefghijklm nopq" },
    ]);
  });

  it("finds a command given by name (run from the chat) after the shell's banner", async () => {
    const term = newTerminal();
    markCommand(PANE, "npm test");
    await write(term, "Welcome\r\n$ npm test\r\nok 1\r\n$ ");
    expect(commandsOf(PANE)).toEqual([{ command: "npm test", output: "ok 1" }]);
  });

  it("keeps only the last marks of a pane", async () => {
    const term = newTerminal();
    for (let i = 0; i < MAX_MARKS + 5; i += 1) await typeCommand(term, "$ ", `echo ${i}`, [`${i}`]);
    const commands = commandsOf(PANE);
    expect(commands).toHaveLength(MAX_MARKS);
    expect(commands[0]?.command).toBe("echo 5");
  });

  it("drops marks whose lines scrolled out of the buffer", async () => {
    const term = new Terminal({ cols: 40, rows: 5, scrollback: 10, allowProposedApi: true });
    trackPane(PANE, term);
    await typeCommand(
      term,
      "$ ",
      "seq 30",
      Array.from({ length: 30 }, (_, i) => `${i + 1}`),
    );
    await typeCommand(term, "$ ", "echo last", ["last"]);
    expect(commandsOf(PANE).map((c) => c.command)).toEqual(["echo last"]);
  });

  it("reads the whole buffer without trailing blank lines, keeping the end when long", async () => {
    const term = newTerminal();
    await write(term, "first\r\nsecond\r\n\r\n");
    expect(wholeBufferOf(PANE)).toBe("first\nsecond");
    await write(term, `${"x".repeat(79)}\r\n`.repeat(200));
    const whole = wholeBufferOf(PANE);
    const length = "first\nsecond\n\n".length + 200 * 80 - 1;
    expect(whole).toBe(`[… ${length - 15000} earlier chars trimmed]\n${whole.slice(-15000)}`);
    expect(whole.endsWith("x".repeat(79))).toBe(true);
  });

  it("keeps the commands around a full-screen program, whose keys mark nothing", async () => {
    const term = newTerminal();
    await typeCommand(term, "$ ", "echo before", ["before"]);
    await write(term, "$ vim notes.txt");
    markCommand(PANE);
    // The editor switches to the alternate screen; every Enter inside it is no command.
    await write(term, "\r\n\u001b[?1049h\u001b[H~\r\n~\r\n-- INSERT --");
    for (let i = 0; i < MAX_MARKS + 5; i += 1) {
      markCommand(PANE);
      await write(term, `line ${i}\r\n`);
    }
    expect(commandsOf(PANE).map((c) => c.command)).toEqual(["echo before", "vim notes.txt"]);
    await write(term, "\u001b[?1049l");
    await typeCommand(term, "$ ", "echo after", ["after"]);
    expect(commandsOf(PANE)).toEqual([
      { command: "echo before", output: "before" },
      { command: "vim notes.txt", output: "" },
      { command: "echo after", output: "after" },
    ]);
    expect(wholeBufferOf(PANE)).not.toContain("INSERT");
  });

  it("answers nothing for a pane it does not track", () => {
    expect(commandsOf("pane-404")).toEqual([]);
    expect(wholeBufferOf("pane-404")).toBe("");
  });
});

describe("output cut", () => {
  it("keeps 2000 characters, a marker and the last 4000 of a long output", () => {
    const text = "a".repeat(3000) + "b".repeat(4000);
    expect(cutOutput(text)).toBe(
      `${"a".repeat(2000)}\n… [1000 chars trimmed] …\n${"b".repeat(4000)}`,
    );
    expect(cutOutput("c".repeat(6000))).toBe("c".repeat(6000));
  });
});

describe("prompt stripping", () => {
  it.each([
    ["PS C:\\a> dir", "dir"],
    ["PS C:\\a>dir", "dir"],
    ["C:\\a> dir", "dir"],
    ["user@host:~$ ls", "ls"],
    ["% make", "make"],
    ["no prompt here", "no prompt here"],
    ["$HOME is set", "$HOME is set"],
  ])("%s", (line, expected) => {
    expect(stripPrompt(line)).toBe(expected);
  });
});
