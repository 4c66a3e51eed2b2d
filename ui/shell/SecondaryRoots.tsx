import { lazy, Suspense, useEffect } from "react";
import { mountTestLiveLink, mountVersionsLink } from "../engine/windowLink";
import { RegionBoundary } from "./RegionBoundary";
import { followSystemTheme } from "./themeStore";
import { TitleBar } from "./TitleBar";
import { closeOnQuit, destroyWindowAfterTokenWrites } from "./windowClose";
import { focusMainWindow, SECONDARY_WINDOWS, trackPlacement } from "./windowHelpers";

// The views load on demand, so the main window's first bundle stays small.
const VersionsWindow = lazy(() =>
  import("../workspace/versions/VersionsWindow").then((m) => ({ default: m.VersionsWindow })),
);
const TestLiveWindow = lazy(() =>
  import("../workspace/testlive/TestLiveWindow").then((m) => ({ default: m.TestLiveWindow })),
);

let closing = false;

// A secondary window hands the focus back to the main window as it goes, once.
const closeSecondary = () => {
  if (closing) return;
  closing = true;
  void focusMainWindow().finally(destroyWindowAfterTokenWrites);
};

export function VersionsRoot() {
  useEffect(() => mountVersionsLink(), []);
  useEffect(() => followSystemTheme(), []);
  useEffect(() => trackPlacement("versions"), []);
  useEffect(() => closeOnQuit(destroyWindowAfterTokenWrites), []);
  return (
    <div className="app" data-testid="versions-root">
      <TitleBar variant="secondary" title="Versions" onClose={closeSecondary} />
      <RegionBoundary area="versions">
        <Suspense fallback={null}>
          <VersionsWindow onRewindStarted={closeSecondary} />
        </Suspense>
      </RegionBoundary>
    </div>
  );
}

export function TestLiveRoot() {
  useEffect(() => mountTestLiveLink(), []);
  useEffect(() => followSystemTheme(), []);
  useEffect(() => trackPlacement("testlive"), []);
  useEffect(() => closeOnQuit(destroyWindowAfterTokenWrites), []);
  // The window draws its own title bar; while it loads, or when it cannot be drawn, this one.
  const bar = (
    <TitleBar
      variant="secondary"
      title={SECONDARY_WINDOWS.testlive.title}
      onClose={closeSecondary}
    />
  );
  return (
    <div className="app" data-testid="testlive-root">
      <RegionBoundary area="testlive" chrome={bar}>
        <Suspense fallback={bar}>
          <TestLiveWindow onClose={closeSecondary} />
        </Suspense>
      </RegionBoundary>
    </div>
  );
}
