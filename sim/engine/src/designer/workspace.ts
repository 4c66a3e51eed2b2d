import fs from "node:fs";
import path from "node:path";
import type { Store } from "../store";

/** Folder (inside the project folder) where the designer keeps its HTML design files. */
export const DESIGN_DIR = "design";
const BODY_LIMIT = 512 * 1024;
const TEXT_EXTS = new Set([
  "html",
  "htm",
  "css",
  "js",
  "jsx",
  "ts",
  "tsx",
  "json",
  "md",
  "txt",
  "py",
  "rs",
  "go",
  "java",
  "c",
  "h",
  "cpp",
  "hpp",
  "sh",
  "yml",
  "yaml",
  "toml",
  "xml",
  "svg",
  "csv",
  "env",
  "gitignore",
  "mjs",
  "cjs",
  "sql",
  "rb",
  "php",
  "vue",
  "scss",
  "less",
  "ini",
  "lock",
]);
const MEDIA_TYPES: Record<string, string> = {
  png: "image/png",
  jpg: "image/jpeg",
  jpeg: "image/jpeg",
  gif: "image/gif",
  webp: "image/webp",
  svg: "image/svg+xml",
  bmp: "image/bmp",
  ico: "image/x-icon",
  avif: "image/avif",
  mp4: "video/mp4",
  webm: "video/webm",
  mov: "video/quicktime",
  m4v: "video/mp4",
  mp3: "audio/mpeg",
  wav: "audio/wav",
  ogg: "audio/ogg",
  m4a: "audio/mp4",
  flac: "audio/flac",
  aac: "audio/aac",
};

/** The stand-in's copy of a project's folder (the real folder may be on another system). */
export function workspaceDir(store: Store, projectId: string): string {
  return path.join(path.dirname(store.uploadDir(projectId)), "workspace");
}

/**
 * A request's relative path resolved inside the project folder, or null when it is absolute,
 * climbs with "..", holds control characters or leaves the folder any other way.
 */
export function insideWorkspace(root: string, relative: string): string | null {
  if ([...relative].some((c) => c.charCodeAt(0) < 0x20)) return null;
  if (relative.startsWith("/") || relative.startsWith("\\") || /^[A-Za-z]:/.test(relative)) {
    return null;
  }
  const parts = relative.split(/[\\/]+/).filter((p) => p !== "" && p !== ".");
  if (parts.includes("..")) return null;
  const resolved = path.resolve(root, ...parts);
  const base = path.resolve(root);
  if (resolved !== base && !resolved.startsWith(base + path.sep)) return null;
  return resolved;
}

export interface DesignFileEntry {
  name: string;
  modified_at: string;
}

/** Design files, oldest first, and the one written last. */
export function listDesignFiles(root: string): { files: DesignFileEntry[]; latest: string | null } {
  const dir = path.join(root, DESIGN_DIR);
  let names: string[] = [];
  try {
    names = fs.readdirSync(dir).filter((n) => n.toLowerCase().endsWith(".html"));
  } catch {
    return { files: [], latest: null };
  }
  const files = names
    .map((name) => ({ name, mtime: fs.statSync(path.join(dir, name)).mtimeMs }))
    .sort((a, b) => a.mtime - b.mtime || a.name.localeCompare(b.name));
  return {
    files: files.map((f) => ({ name: f.name, modified_at: new Date(f.mtime).toISOString() })),
    latest: files[files.length - 1]?.name ?? null,
  };
}

/** One design file's text, or null when the name is not a plain design file name. */
export function readDesignFile(root: string, name: string): string | null {
  if (!/^[\w.-]+\.html$/i.test(name) || name.startsWith(".")) return null;
  try {
    return fs.readFileSync(path.join(root, DESIGN_DIR, name), "utf8");
  } catch {
    return null;
  }
}

export function listFolder(folder: string): { name: string; kind: "dir" | "file" }[] {
  return fs
    .readdirSync(folder, { withFileTypes: true })
    .map((e) => ({ name: e.name, kind: e.isDirectory() ? ("dir" as const) : ("file" as const) }))
    .sort((a, b) => (a.kind === b.kind ? a.name.localeCompare(b.name) : a.kind === "dir" ? -1 : 1));
}

export type FileBody =
  | { kind: "text"; content: string; truncated: boolean }
  | { kind: "binary"; size: number; ext: string }
  | { kind: "media"; bytes: Buffer; contentType: string };

export function fileBody(file: string): FileBody {
  const ext = path.extname(file).slice(1).toLowerCase();
  const media = MEDIA_TYPES[ext];
  if (media) return { kind: "media", bytes: fs.readFileSync(file), contentType: media };
  const size = fs.statSync(file).size;
  const base = path.basename(file).toLowerCase();
  const head = fs.readFileSync(file).subarray(0, BODY_LIMIT);
  const text = TEXT_EXTS.has(ext) || base.startsWith(".") || ext === "";
  if (!text || head.includes(0)) return { kind: "binary", size, ext };
  return { kind: "text", content: head.toString("utf8"), truncated: size > BODY_LIMIT };
}
