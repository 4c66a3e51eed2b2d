// Pure rules of the canvas file browser: where a live edit lands, which lines are drawn
// how, highlighting cut into lines, indent guides, paths and sizes.
import { common, createLowlight } from "lowlight";
import type { Element, Root, RootContent } from "hast";

export type LineStyle = "add" | "del" | "read" | null;

export interface CodeLine {
  number: number | null;
  /** Index into the highlighted lines of the file, or the raw text for lines not in it. */
  source: { file: number } | { text: string };
  style: LineStyle;
}

export interface CodeView {
  lines: CodeLine[];
  /** Index of the first and last line to bring to the middle, or null. */
  focus: [number, number] | null;
  /** A caret follows the last added line. */
  caret: boolean;
}

export const MAX_HIGHLIGHT_CHARS = 300_000;

function splitLines(text: string): string[] {
  const lines = text.split("\n");
  if (lines.length > 1 && lines[lines.length - 1] === "") lines.pop();
  return lines;
}

function lineStarts(text: string): number[] {
  const starts = [0];
  for (let i = 0; i < text.length; i += 1) if (text[i] === "\n") starts.push(i + 1);
  return starts;
}

function nonBlankCount(text: string): number {
  return text.replace(/\s/g, "").length;
}

/** Character offset where a live edit starts in `content`, or null when it cannot be placed. */
export function findEditPosition(
  content: string,
  anchorLine: string | null,
  anchor: string | null,
): number | null {
  if (anchorLine !== null && anchorLine.trim() !== "") {
    const starts = lineStarts(content);
    const lines = content.split("\n");
    let matches = starts.filter((_, i) => lines[i] === anchorLine);
    if (anchor) {
      matches = matches.filter((at) => {
        const rest = content.slice(at);
        const n = Math.min(rest.length, anchor.length);
        return rest.slice(0, n) === anchor.slice(0, n);
      });
    }
    if (matches.length === 1) return matches[0] as number;
  }
  if (anchor && nonBlankCount(anchor) >= 8) {
    const at = content.indexOf(anchor);
    if (at >= 0) return content.lastIndexOf("\n", at - 1) + 1;
  }
  return null;
}

const fileLines = (
  from: number,
  to: number,
  numberFrom: number,
  style: LineStyle = null,
): CodeLine[] =>
  Array.from({ length: Math.max(0, to - from) }, (_, i) => ({
    number: numberFrom + i,
    source: { file: from + i },
    style,
  }));

const textLines = (text: string, style: LineStyle, numbered: number | null): CodeLine[] =>
  splitLines(text).map((line, i) => ({
    number: numbered === null ? null : numbered + i,
    source: { text: line },
    style,
  }));

export function plainView(content: string): CodeView {
  return { lines: fileLines(0, splitLines(content).length, 1), focus: null, caret: false };
}

/** The view while a designer write or edit streams. */
export function liveView(
  live: { tool: string; anchor: string | null; anchorLine: string | null; content: string },
  opened: string | null,
): CodeView {
  if (live.tool === "edit_file" && opened !== null) {
    const at = findEditPosition(opened, live.anchorLine, live.anchor);
    if (at === null) return plainView(opened);
    const total = splitLines(opened).length;
    const startLine = lineStarts(opened).filter((s) => s <= at).length - 1;
    const span = Math.max(
      splitLines(live.anchorLine ?? "").length,
      splitLines(live.anchor ?? "").length,
      1,
    );
    const endLine = Math.min(total, startLine + span);
    const lines: CodeLine[] = [
      ...fileLines(0, startLine, 1),
      ...fileLines(startLine, endLine, startLine + 1, "del"),
    ];
    const addedFrom = lines.length;
    lines.push(...textLines(live.content, "add", null));
    const focus: [number, number] = [startLine, Math.max(startLine, lines.length - 1)];
    lines.push(...fileLines(endLine, total, endLine + 1));
    return { lines, focus: addedFrom > 0 || lines.length > 0 ? focus : null, caret: true };
  }
  return { lines: textLines(live.content, null, 1), focus: null, caret: true };
}

/** A finished edit ("diff") or read ("read") marked over the opened file. */
export function decorView(
  content: string,
  decor:
    | { kind: "diff"; removed: string; added: string }
    | { kind: "read"; offset: number | null; limit: number | null },
): CodeView {
  const total = splitLines(content).length;
  if (decor.kind === "read") {
    if (decor.offset === null && decor.limit === null) return plainView(content);
    const from = Math.min(Math.max(0, decor.offset ?? 0), Math.max(0, total - 1));
    const to = decor.limit === null ? total : Math.min(total, from + Math.max(0, decor.limit));
    const lines = [
      ...fileLines(0, from, 1),
      ...fileLines(from, Math.max(to, from + 1), from + 1, "read"),
      ...fileLines(Math.max(to, from + 1), total, Math.max(to, from + 1) + 1),
    ];
    return { lines, focus: [from, Math.max(from, to - 1)], caret: false };
  }
  const at = decor.added === "" ? -1 : content.indexOf(decor.added);
  if (at < 0) return plainView(content);
  const starts = lineStarts(content);
  const first = starts.filter((s) => s <= at).length - 1;
  const last = starts.filter((s) => s <= at + decor.added.length - 1).length - 1;
  const lines: CodeLine[] = [...fileLines(0, first, 1), ...textLines(decor.removed, "del", null)];
  const addedAt = lines.length;
  lines.push(...fileLines(first, last + 1, first + 1, "add"));
  const focus: [number, number] = [addedAt, lines.length - 1];
  lines.push(...fileLines(last + 1, total, last + 2));
  return { lines, focus, caret: false };
}

// ---- Highlighting ----

const lowlight = createLowlight(common);
const LANGUAGES: Record<string, string> = {
  js: "javascript",
  mjs: "javascript",
  cjs: "javascript",
  jsx: "javascript",
  ts: "typescript",
  tsx: "typescript",
  json: "json",
  html: "xml",
  htm: "xml",
  xml: "xml",
  svg: "xml",
  css: "css",
  scss: "scss",
  less: "less",
  md: "markdown",
  py: "python",
  rs: "rust",
  go: "go",
  java: "java",
  c: "c",
  h: "c",
  cpp: "cpp",
  hpp: "cpp",
  cs: "csharp",
  sh: "bash",
  bash: "bash",
  yml: "yaml",
  yaml: "yaml",
  toml: "ini",
  ini: "ini",
  sql: "sql",
  rb: "ruby",
  php: "php",
  kt: "kotlin",
  swift: "swift",
  vue: "xml",
};

export function extensionOf(path: string): string {
  const name = path.split("/").pop() ?? path;
  const dot = name.lastIndexOf(".");
  return dot <= 0 ? "" : name.slice(dot + 1).toLowerCase();
}

export function escapeHtml(text: string): string {
  return text
    .replace(/&/g, "&amp;")
    .replace(/</g, "&lt;")
    .replace(/>/g, "&gt;")
    .replace(/"/g, "&quot;");
}

/** Highlighted markup, one entry per line; every line closes the spans it opens. */
export function highlightLines(text: string, path: string): string[] {
  const language = LANGUAGES[extensionOf(path)];
  if (!language || text.length > MAX_HIGHLIGHT_CHARS) return splitLines(text).map(escapeHtml);
  let tree: Root;
  try {
    tree = lowlight.highlight(language, text);
  } catch {
    return splitLines(text).map(escapeHtml);
  }
  const lines: string[] = [""];
  const walk = (nodes: RootContent[], classes: string[]) => {
    for (const node of nodes) {
      if (node.type === "text") {
        const pieces = node.value.split("\n");
        pieces.forEach((piece, i) => {
          if (i > 0) lines.push("");
          if (piece === "") return;
          let html = escapeHtml(piece);
          for (let c = classes.length - 1; c >= 0; c -= 1) {
            html = `<span class="${escapeHtml(classes[c] as string)}">${html}</span>`;
          }
          lines[lines.length - 1] += html;
        });
      } else if (node.type === "element") {
        const el = node as Element;
        const names = el.properties?.className;
        const own = Array.isArray(names) ? names.join(" ") : "";
        walk(el.children as RootContent[], own ? [...classes, own] : classes);
      }
    }
  };
  walk(tree.children, []);
  if (lines.length > 1 && lines[lines.length - 1] === "") lines.pop();
  return lines;
}

/** Indent unit for guides: 4 with tabs, else the smallest indent (2..8), else 4. */
export function indentUnit(lines: readonly string[]): number {
  let smallest = Infinity;
  for (const line of lines) {
    if (line.startsWith("\t")) return 4;
    const spaces = /^ +/.exec(line)?.[0].length ?? 0;
    if (spaces > 0 && line.trim() !== "") smallest = Math.min(smallest, spaces);
  }
  if (!Number.isFinite(smallest) || smallest < 2) return 4;
  return Math.min(8, smallest);
}

/** Columns of the indent guides within a line's leading white space. */
export function guideColumns(line: string, unit: number): number[] {
  let width = 0;
  for (const c of line) {
    if (c === " ") width += 1;
    else if (c === "\t") width += 4;
    else break;
  }
  const columns: number[] = [];
  for (let col = unit; col < width; col += unit) columns.push(col);
  if (width >= unit && line.trim() !== "") columns.unshift(0);
  return columns;
}

// ---- Paths and sizes ----

/**
 * The absolute path of a project file; null when the relative path is absolute or climbs
 * out of the project with "..".
 */
export function absolutePath(projectFolder: string, relative: string): string | null {
  if (/^([\\/]|[A-Za-z]:)/.test(relative)) return null;
  const parts = relative.split(/[\\/]+/).filter((p) => p !== "" && p !== ".");
  if (parts.includes("..")) return null;
  const base = projectFolder.replace(/[\\/]+$/, "");
  const sep = base.includes("\\") ? "\\" : "/";
  return parts.length === 0 ? base : `${base}${sep}${parts.join(sep)}`;
}

export function sizeText(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / (1024 * 1024)).toFixed(1)} MB`;
}

const IMAGE_EXTS = new Set(["png", "jpg", "jpeg", "gif", "webp", "svg", "bmp", "ico", "avif"]);
const VIDEO_EXTS = new Set(["mp4", "webm", "mov", "m4v"]);
const AUDIO_EXTS = new Set(["mp3", "wav", "ogg", "m4a", "flac", "aac"]);

export function mediaKind(path: string): "image" | "video" | "audio" | null {
  const ext = extensionOf(path);
  if (IMAGE_EXTS.has(ext)) return "image";
  if (VIDEO_EXTS.has(ext)) return "video";
  if (AUDIO_EXTS.has(ext)) return "audio";
  return null;
}

/** Every folder on the way to a file: "a/b/c.txt" -> ["a", "a/b"]. */
export function ancestorFolders(path: string): string[] {
  const parts = path.split("/").filter((p) => p !== "");
  return parts.slice(0, -1).map((_, i) => parts.slice(0, i + 1).join("/"));
}
