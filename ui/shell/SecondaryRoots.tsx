import { useEffect } from "react";
import { mountTestLiveLink, mountVersionsLink } from "../engine/windowLink";
import { TitleBar } from "./TitleBar";
import { closeOnQuit, destroyWindowAfterTokenWrites } from "./windowClose";
import { focusMainWindow, SECONDARY_WINDOWS, trackPlacement } from "./windowHelpers";

// A secondary window hands the focus back to the main window as it goes.
const closeSecondary = () => {
  void focusMainWindow().finally(destroyWindowAfterTokenWrites);
};

// The versions and live-test windows get their own views later; until then they
// show a frame that can be moved and closed, with their Engine link live.
export function VersionsRoot() {
  useEffect(() => mountVersionsLink(), []);
  useEffect(() => trackPlacement("versions"), []);
  useEffect(() => closeOnQuit(destroyWindowAfterTokenWrites), []);
  return (
    <div className="app" data-testid="versions-root">
      <TitleBar
        variant="secondary"
        title={SECONDARY_WINDOWS.versions.title}
        onClose={closeSecondary}
      />
    </div>
  );
}

export function TestLiveRoot() {
  useEffect(() => mountTestLiveLink(), []);
  useEffect(() => trackPlacement("testlive"), []);
  useEffect(() => closeOnQuit(destroyWindowAfterTokenWrites), []);
  return (
    <div className="app" data-testid="testlive-root">
      <TitleBar
        variant="secondary"
        title={SECONDARY_WINDOWS.testlive.title}
        onClose={closeSecondary}
      />
    </div>
  );
}
