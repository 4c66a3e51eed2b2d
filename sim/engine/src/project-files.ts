import fs from "node:fs";
import path from "node:path";

/** Most bytes a file read sends back; the answer says when the file was longer. */
export const READ_LIMIT_BYTES = 512 * 1024;

/**
 * The file `relative` inside `root`, or null when the path would leave it (absolute paths,
 * "..", drive letters, NUL). Agents name files relative to the project folder.
 */
export function resolveInside(root: string, relative: string): string | null {
  if (relative === "" || relative.includes("\0")) return null;
  const normal = relative.replace(/\\/g, "/");
  if (normal.startsWith("/") || /^[a-z]:/i.test(normal)) return null;
  const full = path.resolve(root, normal);
  const base = path.resolve(root);
  return full.startsWith(base + path.sep) ? full : null;
}

/** Writes what an agent's file tool wrote; an edit replaces the old text where it is found. */
export function recordToolWrite(
  root: string,
  tool: string,
  relative: string | undefined,
  fields: { content?: unknown; old?: unknown; new?: unknown },
): void {
  if (!relative || (tool !== "create_file" && tool !== "edit_file")) return;
  const file = resolveInside(root, relative);
  if (!file) return;
  let text: string;
  if (tool === "create_file") {
    text = typeof fields.content === "string" ? fields.content : "";
  } else {
    let before = "";
    try {
      before = fs.readFileSync(file, "utf8");
    } catch {
      // A file edited before it was ever written starts empty.
    }
    const oldText = typeof fields.old === "string" ? fields.old : "";
    const newText = typeof fields.new === "string" ? fields.new : "";
    text =
      oldText && before.includes(oldText) ? before.replace(oldText, newText) : before + newText;
  }
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, text);
}

export interface FileRead {
  path: string;
  found: boolean;
  is_binary: boolean;
  content: string;
  truncated: boolean;
}

/** The start of a file for a preview, at most READ_LIMIT_BYTES. */
export function readForPreview(root: string, relative: string): FileRead {
  const answer: FileRead = {
    path: relative,
    found: false,
    is_binary: false,
    content: "",
    truncated: false,
  };
  const file = resolveInside(root, relative);
  if (!file) return answer;
  let handle: number;
  try {
    handle = fs.openSync(file, "r");
  } catch {
    return answer;
  }
  try {
    const size = fs.fstatSync(handle).size;
    if (!fs.fstatSync(handle).isFile()) return answer;
    const buffer = Buffer.alloc(Math.min(size, READ_LIMIT_BYTES));
    const read = fs.readSync(handle, buffer, 0, buffer.length, 0);
    const bytes = buffer.subarray(0, read);
    answer.found = true;
    answer.truncated = size > READ_LIMIT_BYTES;
    if (bytes.includes(0)) answer.is_binary = true;
    else answer.content = bytes.toString("utf8");
    return answer;
  } catch {
    return answer;
  } finally {
    fs.closeSync(handle);
  }
}
