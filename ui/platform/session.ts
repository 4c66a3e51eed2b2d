// The main window's sign-in plumbing: deep links, the website pages opened in
// the system browser, sign-out and the focus re-check.
import { reconnectWithNewToken } from "../engine/engineLink";
import { invoke, listen } from "../shell/host";
import { useAuthStore } from "./authStore";
import { WEBSITE_BASE_URL } from "./config";
import { getStoredToken } from "./tokenStorage";

export type FixLinkOpener = (deployId: string, projectName: string) => void;

let openDeployFix: FixLinkOpener | null = null;

/** The deployment area plugs in what a `norb://fix` link opens. */
export function setDeployFixOpener(opener: FixLinkOpener | null): void {
  openDeployFix = opener;
}

async function initAndReconnect(): Promise<void> {
  await useAuthStore.getState().init();
  if (useAuthStore.getState().user !== null) reconnectWithNewToken();
}

/** Acts on one `norb://` link; anything else is ignored. */
export async function handleDeepLink(url: string): Promise<void> {
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    return;
  }
  if (parsed.protocol !== "norb:") return;
  try {
    if (parsed.host === "fix") {
      const deploy = parsed.searchParams.get("deploy") ?? "";
      const project = parsed.searchParams.get("project") ?? "";
      if (deploy !== "") openDeployFix?.(deploy, project);
      return;
    }
    if (parsed.host === "auth") {
      const code = parsed.searchParams.get("code");
      if (!code) return;
      const outcome = await useAuthStore.getState().exchangeCode(code);
      if (outcome === "ok") reconnectWithNewToken();
      else if (outcome === "failed") await initAndReconnect();
    }
  } catch (error) {
    console.warn("[auth] deep link failed:", String(error));
  }
}

/** Handles the links present at start, then every `deep-link-url` event; returns the stop routine. */
export function listenForDeepLinks(): () => void {
  let chain = Promise.resolve();
  const enqueue = (urls: unknown) => {
    const list = Array.isArray(urls) ? urls : [urls];
    for (const url of list) {
      if (typeof url === "string") chain = chain.then(() => handleDeepLink(url));
    }
  };
  const stop = listen<unknown>("deep-link-url", enqueue);
  invoke<unknown>("deep_link_get_current", {}).then(enqueue, () => undefined);
  return stop;
}

/** Opens the website's sign-in ("login") or sign-up page in the system browser. */
export function openWebsiteAuth(page: "login" | "signup"): void {
  invoke("open_in_browser", { url: `${WEBSITE_BASE_URL}/${page}?from=app` }).catch(() => undefined);
}

/** "Log out": forget the tokens and let the Engine link say `deauth` again. */
export function signOut(): void {
  useAuthStore.getState().clearAuth();
  reconnectWithNewToken();
}

/** What the main window does when it gains focus. */
export function onWindowFocus(): void {
  const auth = useAuthStore.getState();
  if (auth.user !== null) void auth.refreshUser();
  else if (getStoredToken() !== null) void initAndReconnect();
}

export function watchWindowFocus(): () => void {
  const handler = () => onWindowFocus();
  window.addEventListener("focus", handler);
  return () => window.removeEventListener("focus", handler);
}
