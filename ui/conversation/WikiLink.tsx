// A word with a book glyph that opens a small wiki popup next to it.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { BookOpen, ExternalLink, X } from "lucide-react";
import { invoke } from "../shell/host";
import { onOverlayEscape } from "./overlayEscape";
import { placeWikiPopup, POPUP_HEIGHT, POPUP_WIDTH, wikiEmbedUrl, wikiPageUrl } from "./wikiPopup";

export interface WikiLinkProps {
  section: string;
  focus?: string;
  title?: string;
  children: ReactNode;
}

export function WikiLink({ section, focus, title, children }: WikiLinkProps) {
  const [open, setOpen] = useState(false);
  const [loaded, setLoaded] = useState(false);
  const [place, setPlace] = useState({ top: 0, left: 0 });
  const linkRef = useRef<HTMLButtonElement>(null);
  const popupRef = useRef<HTMLDivElement>(null);
  const effectiveFocus = focus ?? (typeof children === "string" ? children : undefined);

  const reposition = useCallback(() => {
    const rect = linkRef.current?.getBoundingClientRect();
    if (rect) setPlace(placeWikiPopup(rect, window.innerWidth, window.innerHeight));
  }, []);

  useLayoutEffect(() => {
    if (open) reposition();
  }, [open, reposition]);

  useEffect(() => {
    if (!open) return;
    const onDown = (event: MouseEvent) => {
      const target = event.target as Node;
      if (!popupRef.current?.contains(target) && !linkRef.current?.contains(target)) setOpen(false);
    };
    window.addEventListener("resize", reposition);
    window.addEventListener("scroll", reposition, true);
    const stopEscape = onOverlayEscape(() => setOpen(false));
    window.addEventListener("mousedown", onDown);
    return () => {
      window.removeEventListener("resize", reposition);
      window.removeEventListener("scroll", reposition, true);
      stopEscape();
      window.removeEventListener("mousedown", onDown);
    };
  }, [open, reposition]);

  return (
    <>
      <button
        ref={linkRef}
        type="button"
        className="wiki-link"
        title="Learn more in the NORB Wiki"
        aria-expanded={open}
        onClick={() => {
          setLoaded(false);
          setOpen((o) => !o);
        }}
      >
        {children}
        <BookOpen size={12} aria-hidden="true" />
      </button>
      {open && (
        <div
          ref={popupRef}
          className="wiki-popup"
          role="dialog"
          aria-label={title ?? "Wiki"}
          style={{ top: place.top, left: place.left, width: POPUP_WIDTH, height: POPUP_HEIGHT }}
        >
          <div className="wiki-popup-head">
            <span className="wiki-badge">Wiki</span>
            <span className="wiki-popup-title">{title ?? "Wiki"}</span>
            <button
              type="button"
              title="Open the full wiki"
              aria-label="Open the full wiki"
              onClick={() =>
                void invoke("open_in_browser", { url: wikiPageUrl(section) }).catch(() => undefined)
              }
            >
              <ExternalLink size={14} />
            </button>
            <button type="button" title="Close" aria-label="Close" onClick={() => setOpen(false)}>
              <X size={14} />
            </button>
          </div>
          {!loaded && <div className="skeleton-line wiki-popup-skeleton" aria-hidden="true" />}
          <iframe
            title={title ?? "Wiki"}
            src={wikiEmbedUrl(section, effectiveFocus)}
            sandbox="allow-scripts allow-same-origin"
            onLoad={() => setLoaded(true)}
            style={{ visibility: loaded ? "visible" : "hidden" }}
          />
        </div>
      )}
    </>
  );
}
