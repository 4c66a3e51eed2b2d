// After an update, the first starts of the new version greet the user with its notes.
import { useCallback, useEffect, useMemo, useState } from "react";
import { forgetPendingNotes, takePendingNotes, type PendingNotes } from "./pendingUpdateNotes";
import { ReleaseNotes } from "./ReleaseNotes";
import { hasImage, parseReleaseNotes } from "./releaseNotes";
import { ShellCard } from "./ShellCard";
import { getAppVersion } from "./window";
import { Wordmark } from "./Wordmark";
import "./releaseNotesCard.css";

// Read once per page load: a showing counts once however often the card mounts.
let thisStart: Promise<PendingNotes | null> | null = null;

function notesForThisStart(): Promise<PendingNotes | null> {
  thisStart ??= getAppVersion().then(
    (version) => takePendingNotes(typeof version === "string" ? version : null),
    () => takePendingNotes(null),
  );
  return thisStart;
}

export function resetReleaseNotesCardForTesting(): void {
  thisStart = null;
}

export function ReleaseNotesCard() {
  const [pending, setPending] = useState<PendingNotes | null>(null);
  useEffect(() => {
    let live = true;
    void notesForThisStart().then((notes) => live && setPending(notes));
    return () => {
      live = false;
    };
  }, []);
  const wide = useMemo(() => hasImage(parseReleaseNotes(pending?.notes ?? "")), [pending]);
  const dismiss = useCallback(() => {
    forgetPendingNotes();
    setPending(null);
  }, []);
  if (pending === null) return null;
  return (
    <ShellCard label="Updated" onClose={dismiss} wide={wide} className="release-card">
      <header className="release-card__header">
        <span className="release-card__badge">Updated</span>
        <Wordmark size={20} />
        <span className="release-card__version">v{pending.version}</span>
      </header>
      <div className="release-card__body">
        {pending.notes.trim() === "" ? (
          <p className="release-card__empty">You&apos;re now on the latest version.</p>
        ) : (
          <ReleaseNotes notes={pending.notes} />
        )}
      </div>
      <footer className="release-card__footer">
        <button type="button" className="button-primary" onClick={dismiss}>
          Continue
        </button>
      </footer>
    </ShellCard>
  );
}
