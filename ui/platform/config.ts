// Where the Engine and the cloud platform are reached. The host tells every page (a launch may
// move them, as test runs do to run side by side); without a host, the addresses fixed when the
// UI is built.

const DEFAULT_BASE_URL = "http://127.0.0.1:28991";
const DEFAULT_ENGINE_ORIGIN = "http://127.0.0.1:28990";

interface HostEndpoints {
  engine?: unknown;
  platform?: unknown;
  website?: unknown;
}

function hostEndpoints(): HostEndpoints {
  if (typeof window === "undefined") return {};
  const bridge = (window as { __NORB_BRIDGE__?: { endpoints?: HostEndpoints } }).__NORB_BRIDGE__;
  return bridge?.endpoints ?? {};
}

/** Removes trailing "/" characters; an empty or missing value gives the default. */
export function baseUrlFrom(value: unknown, fallback = DEFAULT_BASE_URL): string {
  const text = typeof value === "string" ? value.trim().replace(/\/+$/, "") : "";
  return text === "" ? fallback : text;
}

const fromHost = hostEndpoints();

/** The Engine's loopback HTTP origin, e.g. "http://127.0.0.1:28990". */
export const ENGINE_HTTP_BASE = baseUrlFrom(fromHost.engine, DEFAULT_ENGINE_ORIGIN);
export const ENGINE_SOCKET_URL = `${ENGINE_HTTP_BASE.replace(/^http/, "ws")}/ws`;
export const PLATFORM_BASE_URL = baseUrlFrom(
  fromHost.platform,
  baseUrlFrom(import.meta.env.VITE_NORB_PLATFORM_URL),
);
export const WEBSITE_BASE_URL = baseUrlFrom(
  fromHost.website,
  baseUrlFrom(import.meta.env.VITE_NORB_WEBSITE_URL),
);

/** The image address of an `avatar_url`, or null when there is no avatar. */
export function avatarSrc(
  avatarUrl: string | null | undefined,
  base = PLATFORM_BASE_URL,
): string | null {
  if (avatarUrl === null || avatarUrl === undefined || avatarUrl === "") return null;
  return avatarUrl.startsWith("http") ? avatarUrl : base + avatarUrl;
}
