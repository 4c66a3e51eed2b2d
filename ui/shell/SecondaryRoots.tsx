import { useEffect } from "react";
import { mountTestLiveLink, mountVersionsLink } from "../engine/windowLink";
import { TitleBar } from "./TitleBar";

// The versions and live-test windows get their own views later; until then they
// show a frame that can be moved and closed, with their Engine link live.
export function VersionsRoot() {
  useEffect(() => mountVersionsLink(), []);
  return (
    <div className="app" data-testid="versions-root">
      <TitleBar />
    </div>
  );
}

export function TestLiveRoot() {
  useEffect(() => mountTestLiveLink(), []);
  return (
    <div className="app" data-testid="testlive-root">
      <TitleBar />
    </div>
  );
}
