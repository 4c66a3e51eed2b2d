// Agent text split into parts and paragraphs. Parts are plain text or collapsible sections:
// ":::collapsed <title>" or ":::expanded <title>" opens one, ":::" closes it. Paragraphs end
// at blank lines. Inside fenced code neither counts.
//
// A streamed text grows at its end, so a split can resume from the last paragraph break of the
// previous one: the paragraphs before it are kept, the same strings, and only the rest is read.

export interface TextPart {
  kind: "plain" | "section";
  /** Sections only: the title ("Details" when none), open at first, still open at the end. */
  title: string;
  expanded: boolean;
  unfinished: boolean;
  paragraphs: string[];
}

/** Where the last paragraph break left the reader: all it needs to go on from there. */
interface Resume {
  offset: number;
  parts: number;
  paragraphs: number;
  section: { title: string; expanded: boolean } | null;
  plainLines: number;
}

export interface SplitText {
  text: string;
  parts: TextPart[];
  resume: Resume | null;
}

const OPEN = /^:::(collapsed|expanded)(?:\s+(.*))?$/;
const CLOSE = /^:::\s*$/;
const FENCE = /^\s{0,3}(```|~~~)/;

export function splitText(text: string, previous?: SplitText | null): SplitText {
  const parts: TextPart[] = [];
  let paragraphs: string[] = [];
  let section: { title: string; expanded: boolean } | null = null;
  let plainLines = 0;
  let offset = 0;

  const start = previous?.resume;
  if (start && previous && text.startsWith(previous.text.slice(0, start.offset))) {
    parts.push(...previous.parts.slice(0, start.parts));
    const current = previous.parts[start.parts];
    paragraphs = current ? current.paragraphs.slice(0, start.paragraphs) : [];
    section = start.section;
    plainLines = start.plainLines;
    offset = start.offset;
  }

  let resume: Resume | null = null;
  let fence: string | null = null;
  let lines: string[] = [];
  const endParagraph = () => {
    if (lines.length > 0) paragraphs.push(lines.join("\n"));
    lines = [];
  };
  const endPart = (part: TextPart | null) => {
    if (part) parts.push(part);
    paragraphs = [];
    plainLines = 0;
  };
  const plainPart = (): TextPart | null =>
    plainLines > 0
      ? { kind: "plain", title: "", expanded: false, unfinished: false, paragraphs }
      : null;

  while (offset <= text.length) {
    const newline = text.indexOf("\n", offset);
    const end = newline < 0 ? text.length : newline;
    const line = text.slice(offset, end);
    offset = end + 1;
    if (section === null) plainLines += 1;

    const mark = FENCE.exec(line)?.[1];
    if (mark !== undefined) {
      if (fence === null) fence = mark;
      else if (mark === fence) fence = null;
      lines.push(line);
      continue;
    }
    if (fence !== null) {
      lines.push(line);
      continue;
    }
    const trimmed = line.trim();
    const open = section === null ? OPEN.exec(trimmed) : null;
    if (open) {
      endParagraph();
      plainLines -= 1;
      endPart(plainPart());
      section = { title: open[2]?.trim() || "Details", expanded: open[1] === "expanded" };
      continue;
    }
    if (section !== null && CLOSE.test(trimmed)) {
      endParagraph();
      endPart({ kind: "section", ...section, unfinished: false, paragraphs });
      section = null;
      continue;
    }
    if (trimmed === "") {
      endParagraph();
      if (newline >= 0) {
        resume = {
          offset,
          parts: parts.length,
          paragraphs: paragraphs.length,
          section,
          plainLines,
        };
      }
      continue;
    }
    lines.push(line);
  }
  endParagraph();
  if (section !== null) {
    parts.push({ kind: "section", ...section, unfinished: true, paragraphs });
  } else {
    const last = plainPart();
    if (last) parts.push(last);
  }
  return { text, parts, resume };
}

/** Splits one growing text again and again, each split resuming from the one before. */
export class TextSplitter {
  private last: SplitText | null = null;

  split(text: string): TextPart[] {
    this.last = splitText(text, this.last);
    return this.last.parts;
  }
}
