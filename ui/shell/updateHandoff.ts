// The last act of closing: a downloaded update goes to the host's updater helper,
// which installs it once this program has exited and starts it again.
import { invoke } from "./host";
import { forgetPendingNotes, rememberPendingNotes } from "./pendingUpdateNotes";
import { isNewerVersion, type UpdateFields } from "./updateStore";

type Handoff = Pick<
  UpdateFields,
  "status" | "installerPath" | "testFlow" | "version" | "appVersion"
>;

/** A ready installer is handed over unless it is known not to be newer than this program. */
export function shouldHandOver(update: Handoff): boolean {
  if (update.status !== "ready" || !update.installerPath) return false;
  if (update.testFlow || update.version === null || update.appVersion === null) return true;
  return isNewerVersion(update.version, update.appVersion);
}

/** Hands the installer over; a failure is logged and leaves no notes behind to announce it. */
export async function handOverUpdate(update: Handoff & { notes: string }): Promise<void> {
  if (!shouldHandOver(update)) return;
  rememberPendingNotes(update.version ?? "", update.notes);
  try {
    await invoke("run_updater", { installerPath: update.installerPath });
  } catch (error) {
    console.error(
      "[ClosingScreen] run_updater failed:",
      error instanceof Error ? error.message : error,
    );
    forgetPendingNotes();
  }
}
