// While the Engine rewinds the project, the main window shows the rewind's progress.
import { useVersionsStore } from "../workspace/versionsStore";
import { LoadingScreen } from "./LoadingScreen";

export function RewindOverlay() {
  const active = useVersionsStore((s) => s.overlayActive);
  const pct = useVersionsStore((s) => s.overlayPct);
  const error = useVersionsStore((s) => s.overlayError);
  const dismiss = useVersionsStore((s) => s.dismissOverlay);
  if (!active) return null;
  return (
    <div className="rewind-overlay" data-testid="rewind-overlay">
      <LoadingScreen progress={error === null ? Math.max(6, pct) : pct}>
        {error !== null && (
          <div className="rewind-overlay__error" role="alert">
            <p>{error}</p>
            <button type="button" className="rewind-overlay__back" onClick={dismiss}>
              Back to NORB
            </button>
          </div>
        )}
      </LoadingScreen>
    </div>
  );
}
