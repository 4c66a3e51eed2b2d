// The main window's start-up work, once, in order. Steps whose module has not
// landed yet are named no-ops so that each lands in its place.
import { setWindowEffects } from "../engine/windowEffects";
import { mountMainLink } from "../engine/windowLink";
import { startAvatarRefresh, useAuthStore } from "../platform/authStore";
import { listenForDeepLinks, setDeployFixOpener, watchWindowFocus } from "../platform/session";
import { installSupportLifecycle } from "../platform/support/supportLifecycle";
import { installLinkInterception } from "./linkInterception";
import { installNavigationRecording } from "./navigationStore";
import { startConsoleCapture } from "./consoleCapture";
import { ensureNotificationPermission, postNotification } from "./desktopNotifications";
import { installRootContextMenu, setSpellingProvider } from "./rootContextMenu";
import { loadDictionary as loadSpellingDictionary, spellingMenu } from "./spelling";
import { followSystemTheme } from "./themeStore";
import { installUndoKeys } from "./undoKeys";
import { installTerminalShortcut } from "./terminalToggle";
import { installDevDockShortcut } from "../workspace/dev/devShortcut";
import { installSidebarFollow } from "../workspace/dev/sidebarFollow";
import { closeMainWindow, closeOnQuit, interceptClose } from "./windowClose";
import { useUpdateStore } from "./updateStore";
import { getAppVersion } from "./window";
import { useDeployFixStore } from "../workspace/deploy/deployFixStore";
import { openVersionsWindow } from "./windowHelpers";

type Stop = () => void;

const requestNotificationPermission = (): void => void ensureNotificationPermission();
const retryPendingDeployFixes = (): void => useDeployFixStore.getState().retryPending();
const loadDictionary = (): void => void loadSpellingDictionary();
// The country table loads with it, after start-up.
const detectCountryIfUnset = (): void =>
  void import("./countryDetection").then(
    (detection) => detection.detectCountryIfUnset(),
    () => undefined,
  );

function whenSignedIn(action: () => void): Stop {
  return useAuthStore.subscribe((state, previous) => {
    if (state.user !== null && previous.user === null) action();
  });
}

/** Runs the start-up; returns the routine that undoes what can be undone. */
export function startMainWindow(): Stop {
  const stops: Stop[] = [];
  setWindowEffects({
    openVersionsWindow: () => void openVersionsWindow(),
    postNotification: (title, body, onClick) => void postNotification(title, body, onClick),
  });
  stops.push(followSystemTheme());
  setSpellingProvider(spellingMenu);
  stops.push(() => setSpellingProvider(undefined));
  stops.push(installUndoKeys());
  stops.push(installNavigationRecording());

  stops.push(installSidebarFollow(), startAvatarRefresh(), installSupportLifecycle());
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
  stops.push(interceptClose(), closeOnQuit(closeMainWindow));
  stops.push(startConsoleCapture());
  void useAuthStore
    .getState()
    .init()
    .catch(() => undefined);
  setDeployFixOpener((deployId, name) => void useDeployFixStore.getState().open(deployId, name));
  stops.push(() => setDeployFixOpener(null));
  stops.push(mountMainLink(), listenForDeepLinks());
  stops.push(watchWindowFocus());
  stops.push(installRootContextMenu());
  stops.push(installTerminalShortcut(), installDevDockShortcut());

  return () => {
    for (const stop of stops.reverse()) stop();
    setWindowEffects(undefined);
  };
}
