// Live command output drawn into an element by appending only: each update turns just the new
// text into HTML once and adds it as a block of whole lines, so the page lays out only what is
// new; the unfinished last line sits in a tail that is redrawn; blocks past the kept size are
// dropped from the top. Megabytes of output then cost each frame about what a few lines do.
import { stripAnsi } from "../../shell/terminalAnsi";
import { AnsiColourer, escapeHtml } from "./ansiHtml";

/** How the output is drawn: with its ANSI colours, or as plain text without escapes. */
export type OutputStyle = "colour" | "plain";

/** An unfinished line longer than this is drawn as a block anyway (it wraps there). */
export const TAIL_LIMIT = 4096;
export const BLOCK_CLASS = "live-output__block";

interface Block {
  element: HTMLElement;
  chars: number;
}

export class LiveOutputView {
  private colourer = new AnsiColourer();
  private blocks: Block[] = [];
  private shownChars = 0;
  private tail: HTMLElement | null = null;
  /** Raw text of the unfinished last line. */
  private partial = "";
  /** The text and total of the last update, to tell appends from replacements. */
  private lastOutput = "";
  private lastTotal = 0;

  constructor(
    readonly root: HTMLElement,
    private readonly style: OutputStyle,
    /** Characters kept on screen (the oldest whole blocks go first). */
    private readonly keep: number,
  ) {}

  /**
   * Shows `output`. `total` counts every character the command printed so far, also those
   * dropped from the front of `output`; without it, `output` is taken to be all of it.
   */
  update(output: string, total: number = output.length): void {
    const added = total - this.lastTotal;
    const appended =
      this.lastTotal > 0 &&
      added >= 0 &&
      added <= output.length &&
      // Without a separate total the text must have grown from what was shown.
      (total !== output.length || output.startsWith(this.lastOutput));
    if (!appended) {
      this.colourer = new AnsiColourer();
      this.clear();
    }
    let fresh = appended ? output.slice(output.length - added) : output;
    this.lastOutput = output;
    this.lastTotal = total;
    if (fresh.length > this.keep) {
      // More arrived than is kept: only its end is drawn, from a line start, in the colours
      // the skipped text left.
      const from = fresh.length - this.keep;
      const lineStart = fresh.indexOf("\n", from);
      const cut = lineStart < 0 ? from : lineStart + 1;
      const skipped = this.partial + fresh.slice(0, cut);
      this.clear();
      this.colourer.skip(skipped);
      fresh = fresh.slice(cut);
    }
    if (fresh !== "") this.append(fresh);
  }

  /** Empties the element; the colours reached stay. */
  private clear(): void {
    this.root.replaceChildren();
    this.blocks = [];
    this.shownChars = 0;
    this.tail = null;
    this.partial = "";
  }

  private html(text: string, colourer: AnsiColourer): string {
    if (this.style === "plain") return escapeHtml(stripAnsi(text));
    return colourer.push(text);
  }

  private append(text: string): void {
    let pending = this.partial + text;
    const lineEnd = pending.lastIndexOf("\n");
    let whole = "";
    if (lineEnd >= 0) {
      whole = pending.slice(0, lineEnd);
      pending = pending.slice(lineEnd + 1);
    } else if (pending.length > TAIL_LIMIT) {
      whole = pending;
      pending = "";
    }
    this.partial = pending;
    if (lineEnd >= 0 || whole !== "") this.addBlock(whole);
    this.drawTail();
    this.trim();
  }

  /** A block of lines; the newline that ended it is the block's own end. */
  private addBlock(text: string): void {
    const element = document.createElement("span");
    element.className = BLOCK_CLASS;
    // An empty last line keeps its height.
    const html = this.html(text, this.colourer);
    element.innerHTML = text === "" || text.endsWith("\n") ? `${html} ` : html;
    this.root.insertBefore(element, this.tail);
    this.blocks.push({ element, chars: text.length + 1 });
    this.shownChars += text.length + 1;
  }

  private drawTail(): void {
    if (this.partial === "") {
      this.tail?.remove();
      this.tail = null;
      return;
    }
    if (!this.tail) {
      this.tail = document.createElement("span");
      this.tail.className = BLOCK_CLASS;
      this.root.append(this.tail);
    }
    this.tail.innerHTML = this.html(this.partial, this.colourer.clone());
  }

  private trim(): void {
    while (this.blocks.length > 1 && this.shownChars > this.keep) {
      const first = this.blocks.shift();
      if (!first) break;
      first.element.remove();
      this.shownChars -= first.chars;
    }
  }
}
