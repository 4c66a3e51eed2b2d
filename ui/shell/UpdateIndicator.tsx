// The title bar's update button. It stays out of the way until the Engine
// reports a download; the popover it toggles is drawn by the update views.
import { Icon } from "./icons";
import { useUpdateStore } from "./updateStore";

/** Download progress in percent, 0 while the size is unknown. */
export function updateProgress(downloaded: number, size: number): number {
  return size > 0 ? Math.min(100, (downloaded / size) * 100) : 0;
}

export function UpdateIndicator() {
  const status = useUpdateStore((state) => state.status);
  const progress = useUpdateStore((state) => updateProgress(state.downloaded, state.size));
  const popoverOpen = useUpdateStore((state) => state.popoverOpen);
  const setPopoverOpen = useUpdateStore((state) => state.setPopoverOpen);
  if (status === "none") return null;
  const downloading = status === "downloading";
  return (
    <div className="update-indicator">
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
    </div>
  );
}
