// Placement and addresses of the wiki popup opened from wiki links.
import { ENGINE_HTTP_BASE } from "../platform/config";

export const POPUP_WIDTH = 380;
export const POPUP_HEIGHT = 420;
export const POPUP_GAP = 8;
export const WINDOW_MARGIN = 12;

export interface Rect {
  top: number;
  bottom: number;
  left: number;
  width: number;
}

/** Below the link unless it does not fit there and there is more room above; centred, kept inside. */
export function placeWikiPopup(link: Rect, viewWidth: number, viewHeight: number) {
  const below = viewHeight - link.bottom;
  const above = link.top;
  const flip = below < POPUP_HEIGHT + POPUP_GAP + WINDOW_MARGIN && above > below;
  const top = flip ? link.top - POPUP_GAP - POPUP_HEIGHT : link.bottom + POPUP_GAP;
  const centred = link.left + link.width / 2 - POPUP_WIDTH / 2;
  const maxLeft = viewWidth - WINDOW_MARGIN - POPUP_WIDTH;
  const left = Math.max(WINDOW_MARGIN, Math.min(centred, maxLeft));
  const maxTop = viewHeight - WINDOW_MARGIN - POPUP_HEIGHT;
  return { top: Math.max(WINDOW_MARGIN, Math.min(top, maxTop)), left };
}

const WIKI_BASE = `${ENGINE_HTTP_BASE}/noki`;

export function wikiPageUrl(section: string): string {
  return `${WIKI_BASE}#${encodeURIComponent(section)}`;
}

export function wikiEmbedUrl(section: string, focus: string | undefined): string {
  const query = focus ? `&focus=${encodeURIComponent(focus)}` : "";
  return `${WIKI_BASE}?embed=1${query}#${encodeURIComponent(section)}`;
}
