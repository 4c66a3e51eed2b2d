import { TitleBar } from "./TitleBar";

// The versions and live-test windows get their own views later; until then they
// show a frame that can be moved and closed.
export function VersionsRoot() {
  return (
    <div className="app" data-testid="versions-root">
      <TitleBar />
    </div>
  );
}

export function TestLiveRoot() {
  return (
    <div className="app" data-testid="testlive-root">
      <TitleBar />
    </div>
  );
}
