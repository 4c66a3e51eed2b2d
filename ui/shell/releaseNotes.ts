// The small text format of release notes: one block per line — headings, paragraphs,
// bullet lists and images — with bold runs between pairs of "**". The result is plain
// data the renderer turns into elements; nothing in the text is ever read as HTML.

export interface TextRun {
  text: string;
  bold: boolean;
}

export type ImagePlacement = "left" | "right" | "full";

export type NotesBlock =
  | { kind: "heading"; text: string }
  | { kind: "paragraph"; runs: TextRun[] }
  | { kind: "list"; items: TextRun[][] }
  | { kind: "image"; alt: string; src: string; placement: ImagePlacement };

const IMAGE = /^!\[([^\]]*)\]\(([^\s)]+)(?: "([^"]*)")?\)$/;
const LIST_ITEM = /^[-*]\s+(.*)$/;
const HASH_HEADING = /^#{1,4} (.*)$/;

/** Text split into plain and bold runs; an unpaired "**" stays as written. */
export function boldRuns(text: string): TextRun[] {
  const parts = text.split("**");
  if (parts.length % 2 === 0) {
    const last = parts.pop() ?? "";
    parts[parts.length - 1] += `**${last}`;
  }
  return parts
    .map((part, index) => ({ text: part, bold: index % 2 === 1 }))
    .filter((run) => run.text !== "");
}

function placementOf(word: string | undefined): ImagePlacement {
  const lower = word?.toLowerCase();
  return lower === "left" || lower === "right" ? lower : "full";
}

function wrappedHeading(line: string): string | null {
  if (line.length <= 4 || !line.startsWith("**") || !line.endsWith("**")) return null;
  const inner = line.slice(2, -2);
  return inner.includes("**") ? null : inner.trim();
}

export function parseReleaseNotes(notes: string): NotesBlock[] {
  const blocks: NotesBlock[] = [];
  let list: TextRun[][] | null = null;
  for (const raw of notes.split(/\r?\n/)) {
    const line = raw.trim();
    const item = LIST_ITEM.exec(line);
    if (item) {
      if (list === null) {
        list = [];
        blocks.push({ kind: "list", items: list });
      }
      list.push(boldRuns(item[1] ?? ""));
      continue;
    }
    list = null;
    if (line === "") continue;
    const image = IMAGE.exec(line);
    if (image) {
      blocks.push({
        kind: "image",
        alt: image[1] ?? "",
        src: image[2] ?? "",
        placement: placementOf(image[3]),
      });
      continue;
    }
    const heading = HASH_HEADING.exec(line)?.[1]?.trim() ?? wrappedHeading(line);
    if (heading !== null) blocks.push({ kind: "heading", text: heading });
    else blocks.push({ kind: "paragraph", runs: boldRuns(line) });
  }
  return blocks;
}

/** Whether the notes hold an image, which makes the release-notes card wide. */
export function hasImage(blocks: NotesBlock[]): boolean {
  return blocks.some((block) => block.kind === "image");
}

/** Images load only from the web or the program's own files, never from other schemes. */
export function imageSource(src: string, base = window.location.href): string | null {
  try {
    const url = new URL(src, base);
    const page = new URL(base);
    const own = url.protocol === page.protocol && url.host === page.host;
    return url.protocol === "https:" || url.protocol === "http:" || own ? url.href : null;
  } catch {
    return null;
  }
}
