// Addresses fixed when the UI is built.

const DEFAULT_BASE_URL = "http://127.0.0.1:28991";

/** Removes trailing "/" characters; an empty or missing value gives the default. */
export function baseUrlFrom(value: unknown): string {
  const text = typeof value === "string" ? value.trim().replace(/\/+$/, "") : "";
  return text === "" ? DEFAULT_BASE_URL : text;
}

export const PLATFORM_BASE_URL = baseUrlFrom(import.meta.env.VITE_NORB_PLATFORM_URL);
export const WEBSITE_BASE_URL = baseUrlFrom(import.meta.env.VITE_NORB_WEBSITE_URL);

/** The image address of an `avatar_url`, or null when there is no avatar. */
export function avatarSrc(
  avatarUrl: string | null | undefined,
  base = PLATFORM_BASE_URL,
): string | null {
  if (avatarUrl === null || avatarUrl === undefined || avatarUrl === "") return null;
  return avatarUrl.startsWith("http") ? avatarUrl : base + avatarUrl;
}
