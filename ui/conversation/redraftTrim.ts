// Models sometimes restart the end of a reply: a half sentence that repeats
// words already said, or a last line that loops over the same phrase. These
// passes cut such endings; whenever a check fails the text stays as it is.

const WINDOW = 800;
const CONTEXT = 500;
const MIN_LENGTH = 120;
const MAX_CUT = 800;

const FENCE = "```";

interface Line {
  start: number;
  text: string;
}

function splitLines(text: string): Line[] {
  const lines: Line[] = [];
  let start = 0;
  for (;;) {
    const end = text.indexOf("\n", start);
    if (end < 0) {
      lines.push({ start, text: text.slice(start) });
      return lines;
    }
    lines.push({ start, text: text.slice(start, end) });
    start = end + 1;
  }
}

const STRUCTURAL = [
  /^\s/, // indented
  /^[-+*] /, // bullet
  /^\d+[.)] /, // numbered item
  /^#/, // heading
  /^>/, // quote
  /^\|/, // table row
  /^```/, // code fence
  /^(?:https?:\/\/|www\.)/i, // web address
  /^[A-Za-z]:\\/, // drive path
  /^\.\.?[/\\]/, // relative path
];

function isStructural(line: string): boolean {
  return STRUCTURAL.some((pattern) => pattern.test(line));
}

function words(text: string): string[] {
  return text
    .toLowerCase()
    .split(/[^a-z0-9]+/)
    .filter((word) => word !== "");
}

function wordKnown(word: string, context: string[], contextSet: Set<string>): boolean {
  if (contextSet.has(word)) return true;
  if (word.length < 4) return false;
  return context.some(
    (other) => other.startsWith(word) || (other.length >= 4 && word.startsWith(other)),
  );
}

/** Share of the line's words that the context already holds. */
export function overlapShare(line: string, context: string): number {
  const lineWords = words(line);
  if (lineWords.length === 0) return 0;
  const contextWords = words(context);
  const contextSet = new Set(contextWords);
  const known = lineWords.filter((word) => wordKnown(word, contextWords, contextSet)).length;
  return known / lineWords.length;
}

const OPENING_PUNCTUATION = /^[!,.)\]…;:'"”’]/;

function unbalancedBold(line: string): boolean {
  if (line.includes("****")) return true;
  return (line.match(/\*\*/g)?.length ?? 0) % 2 === 1;
}

interface Verdict {
  fragment: boolean;
  strong: boolean;
}

function judgeLine(line: string, context: string): Verdict {
  if (line.trim() === "") return { fragment: true, strong: false };
  if (isStructural(line) || line.length > 200) return { fragment: false, strong: false };
  const overlap = overlapShare(line, context);
  const sign = /^[a-z]/.test(line) || OPENING_PUNCTUATION.test(line) || unbalancedBold(line);
  const repeats = overlap >= 0.6 && line.length <= 140;
  const shortEcho = line.length <= 14 && overlap >= 0.99 && !/^[A-Z]/.test(line);
  return {
    fragment: sign || repeats || shortEcho,
    strong: repeats || shortEcho || (sign && overlap >= 0.4),
  };
}

const SENTENCE_END = /[.!?…][)\]}*_"'”’]*$/;

/** Pass 1: drop trailing lines that look like a restarted fragment of what came before. */
export function trimTrailingFragments(text: string): string {
  if (text.length < MIN_LENGTH || !text.includes("\n")) return text;
  if (text.slice(-WINDOW).includes(FENCE)) return text;
  const lines = splitLines(text);
  const floor = Math.max(0, text.length - WINDOW, MIN_LENGTH);
  let cutFrom = -1;
  let anyText = false;
  let anyStrong = false;
  for (let i = lines.length - 1; i >= 0; i -= 1) {
    const line = lines[i] as Line;
    if (line.start < floor) break;
    const verdict = judgeLine(line.text, text.slice(Math.max(0, line.start - CONTEXT), line.start));
    if (!verdict.fragment) break;
    cutFrom = line.start;
    if (line.text.trim() !== "") anyText = true;
    if (verdict.strong) anyStrong = true;
  }
  if (cutFrom < 0 || !anyText || !anyStrong) return text;
  const kept = text.slice(0, cutFrom).trimEnd();
  if (kept === "" || !SENTENCE_END.test(kept)) return text;
  if (text.length - kept.length > MAX_CUT) return text;
  return kept;
}

function escapeRegExp(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
}

function phrasePattern(phrase: string[]): RegExp {
  return new RegExp(
    `(?<![a-z0-9])${phrase.map(escapeRegExp).join("[^a-z0-9]+")}(?![a-z0-9])`,
    "gi",
  );
}

function countMatches(text: string, pattern: RegExp): number {
  return text.match(new RegExp(pattern.source, pattern.flags))?.length ?? 0;
}

function mostFrequentTriple(list: string[]): { phrase: string[]; count: number } | null {
  const counts = new Map<string, number>();
  let best: { key: string; count: number } | null = null;
  for (let i = 0; i + 2 < list.length; i += 1) {
    const key = `${list[i]} ${list[i + 1]} ${list[i + 2]}`;
    const count = (counts.get(key) ?? 0) + 1;
    counts.set(key, count);
    if (best === null || count > best.count) best = { key, count };
  }
  return best ? { phrase: best.key.split(" "), count: best.count } : null;
}

/** Pass 2: a last line that loops over one phrase is cut after its first full sentence. */
export function trimRepeatedTail(text: string): string {
  const lines = text.split("\n");
  let lastIndex = lines.length - 1;
  while (lastIndex >= 0 && (lines[lastIndex] as string).trim() === "") lastIndex -= 1;
  if (lastIndex < 0) return text;
  const line = lines[lastIndex] as string;
  if (line.length < 40 || line.length > 600 || isStructural(line) || line.includes(FENCE)) {
    return text;
  }
  if ((line.match(/[.!?…]/g)?.length ?? 0) < 2 || !/[.!?…]\s+[a-z]/.test(line)) return text;
  const lineWords = words(line);
  if (lineWords.length < 9) return text;
  const triple = mostFrequentTriple(lineWords);
  if (triple === null || triple.count < 3) return text;
  const pattern = phrasePattern(triple.phrase);
  const first = new RegExp(pattern.source, "i").exec(line);
  if (first === null) return text;
  const after = first.index + first[0].length;
  const endOffset = line.slice(after).search(/[.!?…]/);
  if (endOffset < 0) return text;
  const cutAt = after + endOffset + 1;
  const kept = line.slice(0, cutAt);
  const rest = line.slice(cutAt);
  const tailLength = rest.length + restAfterLine(lines, lastIndex);
  if (kept.length < 25 || !/\S/.test(rest) || tailLength > MAX_CUT) return text;
  if (countMatches(kept, pattern) !== 1) return text;
  const restStartsLower = /^[\s"'“”‘’()[\]{}]*[a-z]/.test(rest);
  if (!restStartsLower && countMatches(rest, pattern) < 2) return text;
  return [...lines.slice(0, lastIndex), kept].join("\n");
}

/** Characters after the given line (its newline included). */
function restAfterLine(lines: string[], index: number): number {
  let total = 0;
  for (let i = index + 1; i < lines.length; i += 1) total += 1 + (lines[i] as string).length;
  return total;
}

/** Both passes, the first feeding the second. */
export function trimRedrafts(text: string): string {
  return trimRepeatedTail(trimTrailingFragments(text));
}
