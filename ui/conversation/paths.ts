// Local paths inside agent text that can be opened with the system handler.
import { ENGINE_HTTP_BASE } from "../platform/config";

const WINDOWS_PATH = /[A-Za-z]:\\(?:[^\\\s/:*?"<>|`'()[\]]+\\?)*/g;
const POSIX_PATH = /(?<=^|[\s(])\/(?:[\w.@+-]+\/)+[\w.@+-]+/g;

export interface PathPiece {
  text: string;
  path: boolean;
}

/** Splits text into plain pieces and openable paths (POSIX paths only where asked). */
export function splitPaths(text: string, posix: boolean): PathPiece[] {
  const pattern = new RegExp(
    posix ? `${WINDOWS_PATH.source}|${POSIX_PATH.source}` : WINDOWS_PATH.source,
    "g",
  );
  const pieces: PathPiece[] = [];
  let last = 0;
  for (const match of text.matchAll(pattern)) {
    let found = match[0];
    // A sentence may end right after a path.
    found = found.replace(/[.,;:!?]+$/, "");
    if (found.length < 4) continue;
    const start = match.index;
    if (start > last) pieces.push({ text: text.slice(last, start), path: false });
    pieces.push({ text: found, path: true });
    last = start + found.length;
  }
  if (last < text.length) pieces.push({ text: text.slice(last), path: false });
  return pieces;
}

export function isLinuxHost(): boolean {
  return (
    typeof navigator !== "undefined" && /linux/i.test(navigator.platform || navigator.userAgent)
  );
}

/** Image and video fence entries: one path per line, quotes removed, by extension, at most 8. */
const IMAGE_EXT = /\.(png|jpe?g|gif|webp)$/i;
const VIDEO_EXT = /\.(mp4|webm|mov|m4v|ogv)$/i;
const AUDIO_EXT = /\.(mp3|wav|ogg|m4a|aac|flac)$/i;

export function fenceMediaPaths(text: string, kind: "image" | "video"): string[] {
  const paths: string[] = [];
  for (const raw of text.split("\n")) {
    const name = raw
      .trim()
      .replace(/^["'`]+|["'`]+$/g, "")
      .trim();
    if (!name) continue;
    const ok =
      kind === "image" ? IMAGE_EXT.test(name) : VIDEO_EXT.test(name) || AUDIO_EXT.test(name);
    if (ok) paths.push(name);
    if (paths.length === 8) break;
  }
  return paths;
}

export const isAudioPath = (name: string) => AUDIO_EXT.test(name);
export const isVideoPath = (name: string) => VIDEO_EXT.test(name);

export function mediaRowHeight(count: number): number {
  if (count <= 1) return 250;
  if (count === 2) return 205;
  if (count <= 4) return 172;
  if (count <= 6) return 150;
  return 138;
}

export function baseNameOf(path: string): string {
  const parts = path.split(/[\\/]/);
  return parts[parts.length - 1] ?? path;
}

export function uploadUrl(projectId: string, path: string): string {
  return `${ENGINE_HTTP_BASE}/api/projects/${encodeURIComponent(projectId)}/uploads/${encodeURIComponent(baseNameOf(path))}`;
}
