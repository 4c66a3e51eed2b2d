// Agent text is untrusted: only these link schemes may reach the browser.
import { ENGINE_HTTP_BASE } from "../platform/config";

const ALLOWED = new Set(["http:", "https:", "mailto:", "file:"]);

export function safeLinkUrl(raw: string | undefined | null): string | null {
  if (!raw) return null;
  // Browsers ignore control characters inside a scheme ("java\tscript:").
  const cleaned = Array.from(raw.trim())
    .filter((ch) => ch.charCodeAt(0) > 0x1f && ch.charCodeAt(0) !== 0x7f)
    .join("");
  try {
    const url = new URL(cleaned);
    return ALLOWED.has(url.protocol) ? url.href : null;
  } catch {
    return null;
  }
}

function decoded(segment: string): string | null {
  try {
    return decodeURIComponent(segment);
  } catch {
    return null;
  }
}

/**
 * Whether an image in agent text may load without a click: only the files the Engine serves
 * for the open project. Any other address would let text an agent was steered into writing
 * make the program call out, data and all, with nobody asking for it.
 */
export function loadsByItself(raw: string, projectId: string | null): boolean {
  if (projectId === null || projectId === "") return false;
  let url: URL;
  try {
    url = new URL(raw);
  } catch {
    return false;
  }
  if (url.origin !== ENGINE_HTTP_BASE || url.username !== "" || url.password !== "") return false;
  if (url.search !== "" || url.hash !== "") return false;
  const parts = url.pathname.split("/");
  if (parts.length !== 6) return false;
  const [root, api, projects, project, uploads, name] = parts;
  if (root !== "" || api !== "api" || projects !== "projects" || uploads !== "uploads")
    return false;
  if (decoded(project ?? "") !== projectId) return false;
  const file = decoded(name ?? "");
  return file !== null && file !== "" && !/[\\/]/.test(file);
}
