// Agent text is untrusted: only these link schemes may reach the browser.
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
