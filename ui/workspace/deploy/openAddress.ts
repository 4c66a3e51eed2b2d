// Opening a deployed app's address. The host opens it in the system browser behind its guard;
// when the host refuses or fails, only a plain web address may fall back to a new, detached
// window of the webview, and never in place of one of the app's own windows.
import { invoke } from "../../shell/host";

const WEB_ADDRESS = /^https?:\/\/[^\s/]/i;

export function isWebAddress(url: string): boolean {
  return WEB_ADDRESS.test(url.trim());
}

export async function openDeployedUrl(url: string): Promise<void> {
  try {
    await invoke("open_in_browser", { url });
  } catch {
    if (isWebAddress(url)) window.open(url.trim(), "_blank", "noopener,noreferrer");
  }
}
