// Command output with colour escapes as HTML. The colourer works chunk by
// chunk and keeps its style between chunks, so live output is coloured once
// as it arrives rather than from the start on every chunk.

const COLOURS = new Map<number, string>([
  [30, "#5c6370"],
  [31, "#e06c75"],
  [32, "#98c379"],
  [33, "#e5c07b"],
  [34, "#61afef"],
  [35, "#c678dd"],
  [36, "#56b6c2"],
  [37, "#abb2bf"],
  [90, "#7f848e"],
  [91, "#ff7a85"],
  [92, "#b5e890"],
  [93, "#f0d68c"],
  [94, "#7fc4ff"],
  [95, "#e09bf0"],
  [96, "#6fd3df"],
  [97, "#ffffff"],
]);

// SGR, then any other CSI, OSC up to BEL or ESC "\", any other ESC and one character.
const SEQUENCE =
  // eslint-disable-next-line no-control-regex
  /\u001b(?:\[([0-9;]*)m|\[[0-9;?]*[A-Za-z]|\][^\u0007\u001b]*(?:\u0007|\u001b\\)|[^[])/y;
/** An unfinished sequence at a chunk's end is held back at most this long. */
const HOLD_LIMIT = 256;

interface Style {
  colour: string | null;
  bold: boolean;
  dim: boolean;
}

export function escapeHtml(text: string): string {
  return text.replace(/[&<>]/g, (c) => (c === "&" ? "&amp;" : c === "<" ? "&lt;" : "&gt;"));
}

function applySgr(style: Style, params: string): void {
  const codes = params === "" ? [0] : params.split(";").map((p) => (p === "" ? 0 : Number(p)));
  for (let i = 0; i < codes.length; i += 1) {
    const code = codes[i] ?? 0;
    if (code === 0) Object.assign(style, { colour: null, bold: false, dim: false });
    else if (code === 1) style.bold = true;
    else if (code === 2) style.dim = true;
    else if (code === 22) Object.assign(style, { bold: false, dim: false });
    else if (code === 39) style.colour = null;
    else if (COLOURS.has(code)) style.colour = COLOURS.get(code) ?? null;
    else if (code === 38 && codes[i + 1] === 5) {
      style.colour = COLOURS.get(codes[i + 2] ?? -1) ?? null;
      i += 2;
    } else if (code === 38 && codes[i + 1] === 2) {
      style.colour = `rgb(${codes[i + 2] ?? 0},${codes[i + 3] ?? 0},${codes[i + 4] ?? 0})`;
      i += 4;
    }
  }
}

export class AnsiColourer {
  private readonly style: Style = { colour: null, bold: false, dim: false };
  private held = "";

  /** A colourer in the same state, to draw text ahead without moving this one on. */
  clone(): AnsiColourer {
    const copy = new AnsiColourer();
    Object.assign(copy.style, this.style);
    copy.held = this.held;
    return copy;
  }

  /** The HTML of `chunk`; an escape cut at the chunk's end waits for the next chunk. */
  push(chunk: string): string {
    let text = this.held + chunk;
    this.held = "";
    const lastEsc = text.lastIndexOf("\u001b");
    if (lastEsc >= 0 && text.length - lastEsc < HOLD_LIMIT) {
      SEQUENCE.lastIndex = lastEsc;
      if (!SEQUENCE.test(text)) {
        this.held = text.slice(lastEsc);
        text = text.slice(0, lastEsc);
      }
    }
    return this.render(text);
  }

  /** Takes in `text` without drawing it: only the style it leaves applies to what follows. */
  skip(text: string): void {
    const all = this.held + text;
    this.held = "";
    for (let at = all.indexOf("\u001b"); at >= 0; at = all.indexOf("\u001b", at + 1)) {
      SEQUENCE.lastIndex = at;
      const match = SEQUENCE.exec(all);
      if (match?.[1] !== undefined) applySgr(this.style, match[1]);
    }
  }

  /** The HTML of whatever is still held back. */
  flush(): string {
    const rest = this.held;
    this.held = "";
    return this.render(rest);
  }

  private run(text: string): string {
    if (text === "") return "";
    const { colour, bold, dim } = this.style;
    const parts: string[] = [];
    if (colour) parts.push(`color:${colour}`);
    if (bold) parts.push("font-weight:600");
    if (dim) parts.push("opacity:0.65");
    const html = escapeHtml(text);
    return parts.length > 0 ? `<span style="${parts.join(";")}">${html}</span>` : html;
  }

  private render(text: string): string {
    let out = "";
    let start = 0;
    let at = text.indexOf("\u001b");
    while (at >= 0) {
      out += this.run(text.slice(start, at));
      SEQUENCE.lastIndex = at;
      const match = SEQUENCE.exec(text);
      if (match) {
        if (match[1] !== undefined) applySgr(this.style, match[1]);
        start = at + match[0].length;
      } else {
        start = at + 1; // a lone ESC is dropped
      }
      at = text.indexOf("\u001b", start);
    }
    return out + this.run(text.slice(start));
  }
}

export function ansiToHtml(text: string): string {
  const colourer = new AnsiColourer();
  return colourer.push(text) + colourer.flush();
}
