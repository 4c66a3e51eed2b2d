// Browser frames from the testing agents: only well-formed base64 images are let in.
import { textOf } from "../../engine/records";

export interface LiveFrame {
  b64: string;
  w: number;
  h: number;
  mime: "image/jpeg" | "image/png";
}

/** Larger than any viewport a testing browser streams at the highest quality. */
export const MAX_FRAME_CHARS = 8_000_000;

const BASE64 = /^[A-Za-z0-9+/]+={0,2}$/;

/** The image type the base64 text starts with, or null when it is not an image we draw. */
export function frameMime(b64: unknown): LiveFrame["mime"] | null {
  if (typeof b64 !== "string" || b64.length === 0 || b64.length > MAX_FRAME_CHARS) return null;
  if (b64.length % 4 !== 0 || !BASE64.test(b64)) return null;
  // FF D8 FF and 89 50 4E 47 0D 0A 1A 0A, as base64.
  if (b64.startsWith("/9j/")) return "image/jpeg";
  if (b64.startsWith("iVBORw0KGgo")) return "image/png";
  return null;
}

type Base64Decoder = (b64: string) => Uint8Array<ArrayBuffer>;

/** The engine's own base64 decoder where it has one: no binary string made per frame. */
const fromBase64 = (Uint8Array as unknown as { fromBase64?: Base64Decoder }).fromBase64;

/** The bytes of a frame's (already checked) base64 text. */
export function frameBytes(b64: string): Uint8Array<ArrayBuffer> {
  if (typeof fromBase64 === "function") return fromBase64(b64);
  const text = atob(b64);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i += 1) bytes[i] = text.charCodeAt(i);
  return bytes;
}

const size = (value: unknown) =>
  typeof value === "number" && Number.isFinite(value) && value > 0 ? value : 0;

/** A `ta_frame` message's agent and frame, or null when the frame is not a valid image. */
export function readFrame(data: Record<string, unknown>): { id: string; frame: LiveFrame } | null {
  const mime = frameMime(data.jpeg_b64);
  if (mime === null) return null;
  return {
    id: textOf(data.ta_id),
    frame: { b64: data.jpeg_b64 as string, w: size(data.w), h: size(data.h), mime },
  };
}

/** Source and destination rectangles that draw an image over a box, cropped to cover it. */
export function coverRect(
  image: { w: number; h: number },
  box: { w: number; h: number },
): { sx: number; sy: number; sw: number; sh: number } {
  if (image.w <= 0 || image.h <= 0 || box.w <= 0 || box.h <= 0) {
    return { sx: 0, sy: 0, sw: Math.max(0, image.w), sh: Math.max(0, image.h) };
  }
  const scale = Math.max(box.w / image.w, box.h / image.h);
  const sw = box.w / scale;
  const sh = box.h / scale;
  return { sx: (image.w - sw) / 2, sy: (image.h - sh) / 2, sw, sh };
}

/**
 * Where a point given in percent of the browser's viewport lands on a box the frame covers
 * (see coverRect), in percent of the box; null when the crop has cut that part away.
 */
export function pointOnCover(
  point: { x: number; y: number },
  image: { w: number; h: number },
  box: { w: number; h: number },
): { x: number; y: number } | null {
  if (image.w <= 0 || image.h <= 0 || box.w <= 0 || box.h <= 0) return point;
  const crop = coverRect(image, box);
  const x = (((point.x / 100) * image.w - crop.sx) / crop.sw) * 100;
  const y = (((point.y / 100) * image.h - crop.sy) / crop.sh) * 100;
  if (x < 0 || x > 100 || y < 0 || y > 100) return null;
  return { x, y };
}
