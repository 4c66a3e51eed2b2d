// Links in the page never navigate the app window: web and file links go to
// the system browser instead.
import { invoke } from "./host";

const EXTERNAL = /^(https?|file):\/\//i;

export function installLinkInterception(doc: Document = document): () => void {
  const onClick = (event: MouseEvent) => {
    if (event.defaultPrevented || !(event.target instanceof Element)) return;
    const link = event.target.closest("a[href]");
    const href = link?.getAttribute("href") ?? "";
    if (!EXTERNAL.test(href)) return;
    event.preventDefault();
    invoke("open_in_browser", { url: href }).catch(() => undefined);
  };
  doc.addEventListener("click", onClick);
  return () => doc.removeEventListener("click", onClick);
}
