// Test support: draws the windows' real views from whatever the stores hold
// and reports what failed to draw, whether a region caught it or nothing did.
import { act, cleanup, render } from "@testing-library/react";
import { Component, type ReactNode } from "react";
import { useProjectStore } from "../platform/projectStore";
import { useDebugLogStore } from "../shell/debugLogStore";
import { LayoutRoot } from "../shell/LayoutRoot";
import { REGION_NOTE, RegionBoundary } from "../shell/RegionBoundary";
import CanvasOverlay from "../workspace/canvas/CanvasOverlay";
import { useCanvasStore } from "../workspace/canvasStore";
import { SubagentPanel } from "../workspace/dev/SubagentViews";
import { useDevStore, type DevTab } from "../workspace/devStore";
import {
  useLifecycleStore,
  type MilestonesViewMode,
  type RightSidebarTab,
} from "../workspace/lifecycleStore";
import { TestLiveWindow } from "../workspace/testlive/TestLiveWindow";
import { VersionsWindow } from "../workspace/versions/VersionsWindow";

export const SIDEBAR_TABS: readonly RightSidebarTab[] = ["milestones", "secrets", "config"];
export const VIEW_MODES: readonly MilestonesViewMode[] = [
  "milestones",
  "lifecycle",
  "dev",
  "subagent",
];
export const DEV_TABS: readonly DevTab[] = [
  "code",
  "shell",
  "activity",
  "reasoning",
  "background",
  "questions",
];

export interface ViewChoice {
  tab: RightSidebarTab;
  mode: MilestonesViewMode;
  devTab: DevTab;
  canvas: boolean;
}

/** Whatever escapes every region of a window. */
class Outermost extends Component<
  { onError: (error: unknown) => void; children: ReactNode },
  { failed: boolean }
> {
  state = { failed: false };
  static getDerivedStateFromError() {
    return { failed: true };
  }
  componentDidCatch(error: unknown) {
    this.props.onError(error);
  }
  render() {
    return this.state.failed ? null : this.props.children;
  }
}

const describe = (error: unknown) =>
  error instanceof Error ? `${error.message}\n${error.stack ?? ""}` : String(error);

/**
 * Draws the main window (with the given tab, view, dock pane and canvas), the versions window
 * and the live test window from the stores as they are, then takes them down again. Returns
 * one line per failure: a region's note or an error no region caught.
 */
export function renderWindows(choice: ViewChoice): string[] {
  const failures: string[] = [];
  const escaped = (window: string) => (error: unknown) =>
    failures.push(`${window}: nothing caught ${describe(error)}`);
  useDebugLogStore.getState().clear();
  // What the regions log, kept for the stacks of what they caught.
  const logged: unknown[] = [];
  const consoleError = console.error;
  console.error = (...args: unknown[]) => void logged.push(...args);
  act(() => {
    useProjectStore.setState({ selectedProjectId: "p1" });
    const lifecycle = useLifecycleStore.getState();
    lifecycle.setRightSidebarTab(choice.tab);
    lifecycle.setMilestonesViewMode(choice.mode);
    useDevStore.getState().setDevActiveTab(choice.devTab);
    if (choice.canvas) useCanvasStore.getState().open();
    else useCanvasStore.getState().close();
  });
  render(
    <>
      <Outermost onError={escaped("main")}>
        <LayoutRoot
          subagentPanel={<SubagentPanel />}
          canvasView={
            <RegionBoundary area="canvas">
              <CanvasOverlay />
            </RegionBoundary>
          }
        />
      </Outermost>
      <Outermost onError={escaped("versions")}>
        <RegionBoundary area="versions">
          <VersionsWindow onRewindStarted={() => undefined} />
        </RegionBoundary>
      </Outermost>
      <Outermost onError={escaped("testlive")}>
        <RegionBoundary area="testlive">
          <TestLiveWindow onClose={() => undefined} />
        </RegionBoundary>
      </Outermost>
    </>,
  );
  cleanup();
  console.error = consoleError;
  const stacks = logged.filter((arg): arg is Error => arg instanceof Error).map(describe);
  for (const entry of useDebugLogStore.getState().entries) {
    if (entry.message.startsWith(REGION_NOTE)) {
      failures.push(`${entry.context ?? "?"}: ${entry.message}\n${stacks.shift() ?? ""}`);
    }
  }
  return failures;
}
