// The main window's start-up work, once, in order. Steps whose module has not
// landed yet are named no-ops so that each lands in its place.
import { setWindowEffects } from "../engine/windowEffects";
import { mountMainLink } from "../engine/windowLink";
import { startAvatarRefresh, useAuthStore } from "../platform/authStore";
import { listenForDeepLinks, watchWindowFocus } from "../platform/session";
import { installLinkInterception } from "./linkInterception";
import { installNavigationRecording } from "./navigationStore";
import { installRootContextMenu } from "./rootContextMenu";
import { installTerminalShortcut } from "./terminalToggle";
import {
  closeMainWindow,
  closeOnQuit,
  closeWhenClosingStarts,
  interceptClose,
} from "./windowClose";
import { useUpdateStore } from "./updateStore";
import { getAppVersion } from "./window";
import { openVersionsWindow } from "./windowHelpers";

type Stop = () => void;
const nothing: Stop = () => undefined;

// Not yet built: the right sidebar's automatic view rules.
const installAutoViewRules = (): Stop => nothing;
// Not yet built: the support chats' lifecycle, following the signed-in user.
const installSupportLifecycle = (): Stop => nothing;
// Not yet built: desktop-notification permission.
const requestNotificationPermission = (): void => undefined;
// Not yet built: DeployFixStore retryPending(), whenever a user becomes signed in.
const retryPendingDeployFixes = (): void => undefined;
// Not yet built: the dictionary for spell checking.
const loadDictionary = (): void => undefined;
// Not yet built: country detection when no country was ever chosen.
const detectCountryIfUnset = (): void => undefined;
// Not yet built: the debug log's console capture.
const startConsoleCapture = (): Stop => nothing;

function whenSignedIn(action: () => void): Stop {
  return useAuthStore.subscribe((state, previous) => {
    if (state.user !== null && previous.user === null) action();
  });
}

/** Runs the start-up; returns the routine that undoes what can be undone. */
export function startMainWindow(): Stop {
  const stops: Stop[] = [];
  setWindowEffects({ openVersionsWindow: () => void openVersionsWindow() });
  stops.push(installNavigationRecording());

  stops.push(installAutoViewRules(), startAvatarRefresh(), installSupportLifecycle());
  requestNotificationPermission();
  stops.push(whenSignedIn(retryPendingDeployFixes));
  getAppVersion().then(
    (version) => useUpdateStore.getState().setAppVersion(version),
    () => undefined,
  );
  stops.push(installLinkInterception());
  document.body.spellcheck = true;
  loadDictionary();
  detectCountryIfUnset();
  stops.push(interceptClose(), closeWhenClosingStarts(), closeOnQuit(closeMainWindow));
  stops.push(startConsoleCapture());
  void useAuthStore
    .getState()
    .init()
    .catch(() => undefined);
  stops.push(mountMainLink(), listenForDeepLinks());
  stops.push(watchWindowFocus());
  stops.push(installRootContextMenu());
  stops.push(installTerminalShortcut());

  return () => {
    for (const stop of stops.reverse()) stop();
    setWindowEffects(undefined);
  };
}
