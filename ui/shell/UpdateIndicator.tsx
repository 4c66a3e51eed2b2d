// The title bar's update button and its popover. It stays out of the way until the
// Engine reports a download; the popover opens by itself once the download is ready.
import { useEffect, useRef, useState } from "react";
import { Icon } from "./icons";
import { useUpdateStore } from "./updateStore";
import "./updatePopover.css";

/** The popover's exit animation. */
export const POPOVER_EXIT_MS = 140;

/** Download progress in percent, 0 while the size is unknown. */
export function updateProgress(downloaded: number, size: number): number {
  return size > 0 ? Math.min(100, (downloaded / size) * 100) : 0;
}

/** Bytes as megabytes with one decimal. */
export function megabytes(bytes: number): string {
  return (bytes / (1024 * 1024)).toFixed(1);
}

/** True while open and for the exit animation after closing. */
function usePresence(open: boolean): boolean {
  const [present, setPresent] = useState(open);
  if (open && !present) setPresent(true);
  useEffect(() => {
    if (open || !present) return;
    const timer = setTimeout(() => setPresent(false), POPOVER_EXIT_MS);
    return () => clearTimeout(timer);
  }, [open, present]);
  return present;
}

function DownloadingBody() {
  const version = useUpdateStore((state) => state.version);
  const file = useUpdateStore((state) => state.file);
  const downloaded = useUpdateStore((state) => state.downloaded);
  const size = useUpdateStore((state) => state.size);
  const speed = useUpdateStore((state) => state.bytesPerSec);
  return (
    <>
      <div className="update-popover__title">Downloading update</div>
      {version !== null && <div className="update-popover__version">v{version}</div>}
      {file !== null && <div className="update-popover__file">{file}</div>}
      <div className="update-popover__bar">
        <span style={{ width: `${updateProgress(downloaded, size)}%` }} />
      </div>
      <div className="update-popover__figures">
        <span>
          <b>{megabytes(downloaded)} MB</b> / {megabytes(size)} MB
        </span>
        <span>{megabytes(speed)} MB/s</span>
      </div>
    </>
  );
}

function ReadyBody() {
  const version = useUpdateStore((state) => state.version);
  return (
    <div className="update-popover__ready">
      <span className="update-popover__check">
        <Icon name="check" size={14} />
      </span>
      <div>
        <div>
          <b>NORB v{version ?? ""}</b> has been downloaded.
        </div>
        <div className="update-popover__hint">Restart the app to update.</div>
      </div>
    </div>
  );
}

export function UpdateIndicator() {
  const status = useUpdateStore((state) => state.status);
  const progress = useUpdateStore((state) => updateProgress(state.downloaded, state.size));
  const popoverOpen = useUpdateStore((state) => state.popoverOpen);
  const setPopoverOpen = useUpdateStore((state) => state.setPopoverOpen);
  const present = usePresence(popoverOpen);
  const root = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!popoverOpen) return;
    const onPress = (event: MouseEvent) => {
      if (!root.current?.contains(event.target as Node)) setPopoverOpen(false);
    };
    document.addEventListener("mousedown", onPress);
    return () => document.removeEventListener("mousedown", onPress);
  }, [popoverOpen, setPopoverOpen]);

  if (status === "none") return null;
  const downloading = status === "downloading";
  return (
    <div className="update-indicator" ref={root}>
      <button
        type="button"
        className={`update-indicator__button${downloading ? " is-downloading" : " is-ready"}`}
        aria-label={downloading ? "Update downloading" : "Update ready"}
        aria-expanded={popoverOpen}
        onClick={() => setPopoverOpen(!popoverOpen)}
      >
        {downloading ? (
          <>
            <Icon name="arrow-down" size={14} className="update-indicator__arrow" />
            <span className="update-indicator__bar" aria-hidden>
              <span className="update-indicator__fill" style={{ width: `${progress}%` }} />
            </span>
          </>
        ) : (
          <Icon name="check" size={14} />
        )}
      </button>
      {present && (
        <div
          className={`update-popover${popoverOpen ? "" : " is-leaving"}`}
          data-no-drag
          role="dialog"
          aria-label={downloading ? "Downloading update" : "Update ready"}
        >
          {downloading ? <DownloadingBody /> : <ReadyBody />}
        </div>
      )}
    </div>
  );
}
