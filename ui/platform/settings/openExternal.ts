import { invoke } from "../../shell/host";

/** Opens a web address in the system browser; when the host cannot, the webview opens it. */
export function openExternal(url: string): void {
  invoke("open_in_browser", { url }).catch(() => window.open(url, "_blank"));
}
