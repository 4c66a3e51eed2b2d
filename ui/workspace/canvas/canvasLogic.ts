// Pure rules of the design canvas: tag colours and names, the composer's tag encoding,
// checks on what the preview page posts, design file names and times, and ink geometry.

export interface ColorPair {
  a: string;
  b: string;
}

export interface TagFields {
  name: string;
  norbId: string | null;
  selector: string;
  snippet: string;
}

export interface LinkedTag extends TagFields {
  pair: ColorPair;
}

export const COLOR_PAIRS: readonly ColorPair[] = [
  { a: "53,194,226", b: "79,126,247" },
  { a: "169,116,224", b: "224,116,155" },
  { a: "232,155,78", b: "227,93,111" },
  { a: "224,116,155", b: "216,168,50" },
  { a: "59,191,160", b: "93,206,230" },
];

/** The first pair whose `a` colour no linked tag uses, else the first pair. */
export function pickPair(taken: readonly { pair: ColorPair }[]): ColorPair {
  const used = new Set(taken.map((t) => t.pair.a));
  return COLOR_PAIRS.find((p) => !used.has(p.a)) ?? (COLOR_PAIRS[0] as ColorPair);
}

export const TAG_OPEN = "⟦";
export const TAG_CLOSE = "⟧";
export const MAX_TAG_NAME = 80;
export const MAX_TAG_SELECTOR = 500;
export const MAX_TAG_SNIPPET = 400;
export const MAX_SENT_TAGS = 8;

/** A tag name the composer can encode: short, without the delimiters or control characters. */
export function validTagName(name: unknown): name is string {
  if (typeof name !== "string") return false;
  const trimmed = name.trim();
  if (trimmed === "" || trimmed.length > MAX_TAG_NAME) return false;
  if (trimmed.includes(TAG_OPEN) || trimmed.includes(TAG_CLOSE)) return false;
  // eslint-disable-next-line no-control-regex
  return !/[\u0000-\u001f\u007f-\u009f\u2028\u2029]/.test(trimmed);
}

/** Names written between the tag delimiters, in order, each once. */
export function namesInText(text: string): string[] {
  const names: string[] = [];
  const pattern = /⟦([^⟦⟧\n]+)⟧/g;
  for (let m = pattern.exec(text); m !== null; m = pattern.exec(text)) {
    const name = m[1] as string;
    if (!names.includes(name)) names.push(name);
  }
  return names;
}

/** The linked tags a message carries: those named as pills in its text, at most eight. */
export function tagsToSend(text: string, linked: readonly LinkedTag[]) {
  const names = namesInText(text);
  return linked
    .filter((t) => names.includes(t.name))
    .slice(0, MAX_SENT_TAGS)
    .map((t) => ({ name: t.name, norb_id: t.norbId, selector: t.selector, snippet: t.snippet }));
}

/** The text without the pills of the given tags (each with the space that follows it). */
export function withoutPills(text: string, names: readonly string[]): string {
  if (names.length === 0) return text;
  return text.replace(/⟦([^⟦⟧\n]+)⟧ ?/g, (pill, name: string) =>
    names.includes(name) ? "" : pill,
  );
}

/** Splits text into literal runs and pill names (only names that are linked become pills). */
export function splitTagged(
  text: string,
  isLinked: (name: string) => boolean,
): Array<{ text: string } | { tag: string }> {
  const parts: Array<{ text: string } | { tag: string }> = [];
  let rest = 0;
  const pattern = /⟦([^⟦⟧\n]+)⟧/g;
  for (let m = pattern.exec(text); m !== null; m = pattern.exec(text)) {
    const name = m[1] as string;
    if (!isLinked(name)) continue;
    if (m.index > rest) parts.push({ text: text.slice(rest, m.index) });
    parts.push({ tag: name });
    rest = m.index + m[0].length;
  }
  if (rest < text.length) parts.push({ text: text.slice(rest) });
  return parts;
}

// ---- Messages from the preview page (untrusted) ----

export const MAX_CAPTURE_CHARS = 24 * 1024 * 1024;

export type PageMessage =
  | { type: "norb-bridge-ready" }
  | { type: "norb-scroll"; x: number; y: number }
  | { type: "norb-link-request"; tag: TagFields }
  | { type: "norb-native-menu" }
  | { type: "norb-capture-result"; ok: boolean; dataUrl: string | null; error: string };

function cut(value: unknown, max: number): string {
  return typeof value === "string" ? value.slice(0, max) : "";
}

/** The page's message in checked form, or null when it is not one the app accepts. */
export function checkPageMessage(data: unknown): PageMessage | null {
  if (data === null || typeof data !== "object") return null;
  const m = data as Record<string, unknown>;
  switch (m.type) {
    case "norb-bridge-ready":
    case "norb-native-menu":
      return { type: m.type };
    case "norb-scroll": {
      const x = m.x ?? 0;
      const y = m.y ?? 0;
      if (typeof x !== "number" || typeof y !== "number") return null;
      if (!Number.isFinite(x) || !Number.isFinite(y)) return null;
      return { type: "norb-scroll", x, y };
    }
    case "norb-link-request": {
      const tag = m.tag as Record<string, unknown> | null;
      if (tag === null || typeof tag !== "object" || !validTagName(tag.name)) return null;
      const norbId = typeof tag.norbId === "string" && tag.norbId !== "" ? tag.norbId : null;
      return {
        type: "norb-link-request",
        tag: {
          name: tag.name.trim(),
          norbId: norbId === null ? null : norbId.slice(0, MAX_TAG_NAME),
          selector: cut(tag.selector, MAX_TAG_SELECTOR),
          snippet: cut(tag.snippet, MAX_TAG_SNIPPET),
        },
      };
    }
    case "norb-capture-result": {
      const url = m.dataUrl;
      const good =
        typeof url === "string" &&
        url.length <= MAX_CAPTURE_CHARS &&
        /^data:image\/png;base64,[A-Za-z0-9+/]+=*$/.test(url);
      return {
        type: "norb-capture-result",
        ok: m.ok === true && good,
        dataUrl: good ? url : null,
        error: cut(m.error, 200),
      };
    }
    default:
      return null;
  }
}

// ---- Design files ----

/** "home-mock.html" -> "Home"; "landing_page.html" -> "Landing page". */
export function prettyName(name: string): string {
  const pretty = name
    .replace(/\.html$/i, "")
    .replace(/-mock$/i, "")
    .replace(/[-_]+/g, " ")
    .trim();
  if (pretty === "") return name;
  return pretty.charAt(0).toUpperCase() + pretty.slice(1);
}

const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];

export function modifiedText(modifiedAt: unknown, now: number): string {
  const at =
    typeof modifiedAt === "number"
      ? modifiedAt
      : Date.parse(typeof modifiedAt === "string" ? modifiedAt : "");
  if (!Number.isFinite(at)) return "";
  const ms = Math.max(0, now - at);
  if (ms < 60_000) return "just now";
  if (ms < 3_600_000) return `${Math.floor(ms / 60_000)}m ago`;
  if (ms < 86_400_000) return `${Math.floor(ms / 3_600_000)}h ago`;
  if (ms < 2 * 86_400_000) return "yesterday";
  const date = new Date(at);
  return `${MONTHS[date.getMonth()]} ${date.getDate()}`;
}

/** "ink-" or "canvas-" + the design's safe stem + "-" + time + ".png". */
export function captureFileName(drawing: boolean, file: string | null, now: number): string {
  const stem = (file ?? "wireframe.html").replace(/\.html$/i, "").replace(/[^A-Za-z0-9_-]+/g, "-");
  return `${drawing ? "ink-" : "canvas-"}${stem}-${now}.png`;
}

// ---- Ink ----

export type InkTool = "pen" | "arrow" | "rect";
export const INK_COLORS = ["#4f7ef7", "#e35d6f", "#d8a832"] as const;

export interface InkStroke {
  id: string;
  tool: InkTool;
  color: string;
  /** x, y pairs in page coordinates. */
  points: number[];
}

let strokeCounter = 0;
export function newStrokeId(now = Date.now()): string {
  strokeCounter += 1;
  return `ink-${now.toString(36)}-${strokeCounter.toString(36)}`;
}

function segmentDistance(px: number, py: number, ax: number, ay: number, bx: number, by: number) {
  const dx = bx - ax;
  const dy = by - ay;
  const length = dx * dx + dy * dy;
  const t = length === 0 ? 0 : Math.max(0, Math.min(1, ((px - ax) * dx + (py - ay) * dy) / length));
  return Math.hypot(px - (ax + t * dx), py - (ay + t * dy));
}

/** Whether a point (page coordinates) lies on the stroke, within `radius`. */
export function strokeHit(stroke: InkStroke, x: number, y: number, radius = 8): boolean {
  const p = stroke.points;
  if (p.length < 2) return false;
  if (stroke.tool === "rect" && p.length >= 4) {
    const [x1, y1, x2, y2] = p as [number, number, number, number];
    const edges: Array<[number, number, number, number]> = [
      [x1, y1, x2, y1],
      [x2, y1, x2, y2],
      [x2, y2, x1, y2],
      [x1, y2, x1, y1],
    ];
    return edges.some(([a, b, c, d]) => segmentDistance(x, y, a, b, c, d) <= radius);
  }
  if (p.length === 2) return Math.hypot(x - (p[0] as number), y - (p[1] as number)) <= radius;
  for (let i = 0; i + 3 < p.length; i += 2) {
    const [ax, ay, bx, by] = [p[i], p[i + 1], p[i + 2], p[i + 3]] as [
      number,
      number,
      number,
      number,
    ];
    if (segmentDistance(x, y, ax, ay, bx, by) <= radius) return true;
  }
  return false;
}

/** Points every `step` pixels from one pointer position to the next (both ends included). */
export function sweepPoints(x0: number, y0: number, x1: number, y1: number, step = 4): number[][] {
  const distance = Math.hypot(x1 - x0, y1 - y0);
  const count = Math.max(1, Math.ceil(distance / step));
  const points: number[][] = [];
  for (let i = 0; i <= count; i += 1) {
    points.push([x0 + ((x1 - x0) * i) / count, y0 + ((y1 - y0) * i) / count]);
  }
  return points;
}

/** Ids of strokes the eraser touches on its way between two pointer positions. */
export function erasedBy(
  strokes: readonly InkStroke[],
  from: [number, number],
  to: [number, number],
): string[] {
  const points = sweepPoints(from[0], from[1], to[0], to[1]);
  return strokes
    .filter((s) => points.some(([x, y]) => strokeHit(s, x as number, y as number)))
    .map((s) => s.id);
}

/** Draws a stroke, shifted by (-dx, -dy); used by the overlay and by the capture. */
export function drawStroke(ctx: CanvasRenderingContext2D, stroke: InkStroke, dx = 0, dy = 0): void {
  const p = stroke.points;
  if (p.length < 2) return;
  ctx.save();
  ctx.strokeStyle = stroke.color;
  ctx.lineWidth = 2.5;
  ctx.lineCap = "round";
  ctx.lineJoin = "round";
  ctx.beginPath();
  const x = (i: number) => (p[i] as number) - dx;
  const y = (i: number) => (p[i + 1] as number) - dy;
  if (stroke.tool === "pen") {
    ctx.moveTo(x(0), y(0));
    for (let i = 2; i + 1 < p.length; i += 2) ctx.lineTo(x(i), y(i));
    if (p.length === 2) ctx.lineTo(x(0) + 0.01, y(0));
  } else if (p.length >= 4) {
    const [x1, y1, x2, y2] = [x(0), y(0), x(2), y(2)];
    if (stroke.tool === "arrow") {
      ctx.moveTo(x1, y1);
      ctx.lineTo(x2, y2);
      const angle = Math.atan2(y2 - y1, x2 - x1);
      for (const side of [-0.5, 0.5]) {
        ctx.moveTo(x2, y2);
        ctx.lineTo(x2 - 16 * Math.cos(angle + side), y2 - 16 * Math.sin(angle + side));
      }
    } else {
      const w = x2 - x1;
      const h = y2 - y1;
      const r = Math.min(5, Math.abs(w) / 2, Math.abs(h) / 2);
      const left = Math.min(x1, x2);
      const top = Math.min(y1, y2);
      if (typeof ctx.roundRect === "function")
        ctx.roundRect(left, top, Math.abs(w), Math.abs(h), r);
      else ctx.rect(left, top, Math.abs(w), Math.abs(h));
    }
  }
  ctx.stroke();
  ctx.restore();
}
