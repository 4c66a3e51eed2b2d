import { useSyncExternalStore } from "react";
import { sendUiState } from "../engine/outbound";
import { useConfigStore } from "../platform/configStore";
import { useSecretsStore } from "../platform/secretsStore";
import { useLifecycleStore, type RightSidebarTab } from "../workspace/lifecycleStore";
import { ConfigTab, SecretsTab } from "../workspace/config/ConfigSetTab";
import { RegionBoundary } from "./RegionBoundary";
import { MilestonesTabButton, MilestonesTabContent } from "../workspace/MilestonesTab";
import { DevContextMeter } from "../workspace/ContextMeter";
import { PreviewPanels } from "../workspace/PreviewPanels";
import { Icon } from "./icons";
import { useLayoutStore } from "./layoutStore";
import { SidebarHandle } from "./SidebarHandle";
import { SIDEBAR_COLLAPSED_WIDTH, fittedRightWidth } from "./sidebarWidth";
import { openVersionsWindow } from "./windowHelpers";

function chooseTab(tab: Exclude<RightSidebarTab, "versions">) {
  useLifecycleStore.getState().setRightSidebarTab(tab);
  sendUiState("right_sidebar_tab", tab);
}

/** A dot in the writing agent's colour while it edits a tab the user is not looking at. */
function WritingDot({ agent }: { agent: string | null }) {
  if (!agent) return null;
  return (
    <span
      className="tab-dot"
      style={{ background: `var(--color-agent-${agent}, var(--color-primary))` }}
      title={`${agent} is writing`}
    />
  );
}

/** The sidebar's views as tabs; the panel below is named by the current one. */
export const SIDEBAR_TAB_IDS: Record<"milestones" | "secrets" | "config", string> = {
  milestones: "right-sidebar-tab-milestones",
  secrets: "right-sidebar-tab-secrets",
  config: "right-sidebar-tab-config",
};
const SIDEBAR_PANEL_ID = "right-sidebar-panel";

function shownTab(tab: RightSidebarTab): keyof typeof SIDEBAR_TAB_IDS {
  return tab === "secrets" || tab === "config" ? tab : "milestones";
}

function TabBar() {
  const tab = useLifecycleStore((state) => state.rightSidebarTab);
  const secretsWriter = useSecretsStore((state) => state.writingAgent);
  const configWriter = useConfigStore((state) => state.writingAgent);
  const tabClass = (name: RightSidebarTab) => `sidebar-tab${tab === name ? " is-active" : ""}`;
  const viewTab = (name: "secrets" | "config") => ({
    id: SIDEBAR_TAB_IDS[name],
    role: "tab",
    "aria-selected": tab === name,
    "aria-controls": SIDEBAR_PANEL_ID,
  });
  return (
    <div className="sidebar-tabs">
      {/* The strip mixes the views with buttons that are not views (the view-mode menu,
          Versions, which opens a window): the tab list takes the three views as its own. */}
      <div
        className="sidebar-tabs__list"
        role="tablist"
        aria-label="Sidebar views"
        aria-owns={Object.values(SIDEBAR_TAB_IDS).join(" ")}
      />
      <MilestonesTabButton
        active={tab === "milestones"}
        tabId={SIDEBAR_TAB_IDS.milestones}
        panelId={SIDEBAR_PANEL_ID}
      />
      <button
        type="button"
        className="sidebar-tab"
        title="Open Versions"
        onClick={() => void openVersionsWindow()}
      >
        Versions
        <Icon name="external-link" size={11} className="sidebar-tab__launch" />
      </button>
      <button
        type="button"
        {...viewTab("secrets")}
        className={tabClass("secrets")}
        onClick={() => chooseTab("secrets")}
      >
        Secrets
        {tab !== "secrets" && <WritingDot agent={secretsWriter} />}
      </button>
      <button
        type="button"
        {...viewTab("config")}
        className={tabClass("config")}
        onClick={() => chooseTab("config")}
      >
        Config
        {tab !== "config" && <WritingDot agent={configWriter} />}
      </button>
    </div>
  );
}

/** What the current tab shows; the config and secrets views mount here. */
function TabContent() {
  const tab = useLifecycleStore((state) => state.rightSidebarTab);
  return (
    <div
      className="right-sidebar__content"
      data-tab={tab}
      id={SIDEBAR_PANEL_ID}
      role="tabpanel"
      aria-labelledby={SIDEBAR_TAB_IDS[shownTab(tab)]}
    >
      {tab === "milestones" || tab === "versions" ? (
        <RegionBoundary key="milestones" area="milestones">
          <MilestonesTabContent />
        </RegionBoundary>
      ) : tab === "secrets" ? (
        <RegionBoundary key="secrets" area="secrets">
          <SecretsTab />
        </RegionBoundary>
      ) : (
        <RegionBoundary key="config" area="config">
          <ConfigTab />
        </RegionBoundary>
      )}
    </div>
  );
}

function useWindowWidth(): number {
  return useSyncExternalStore(
    (changed) => {
      window.addEventListener("resize", changed);
      return () => window.removeEventListener("resize", changed);
    },
    () => window.innerWidth,
  );
}

export function RightSidebar({ hidden }: { hidden: boolean }) {
  const { width: chosen, collapsed, animating, resizing } = useLayoutStore((state) => state.right);
  const leftShown = useLayoutStore((state) =>
    state.left.collapsed ? SIDEBAR_COLLAPSED_WIDTH : state.left.width,
  );
  const width = fittedRightWidth(chosen, useWindowWidth(), leftShown);
  const toggle = useLayoutStore((state) => state.toggleCollapsed);
  const classes = ["right-sidebar"];
  if (collapsed) classes.push("is-collapsed");
  if (animating) classes.push("is-animating");
  if (resizing) classes.push("is-resizing");
  const shownWidth = hidden ? 0 : collapsed ? SIDEBAR_COLLAPSED_WIDTH : width;
  return (
    <aside
      className={classes.join(" ")}
      style={{ width: shownWidth }}
      data-testid="right-sidebar"
      aria-label="Workspace sidebar"
    >
      {!hidden && !collapsed && <SidebarHandle side="right" shownWidth={width} />}
      {collapsed ? (
        <div className="right-sidebar__collapsed">
          <button
            type="button"
            className="icon-button"
            title="Expand sidebar"
            aria-label="Expand workspace sidebar"
            onClick={() => toggle("right")}
          >
            <Icon name="sidebar-right-expand" size={16} />
          </button>
        </div>
      ) : (
        <div className="right-sidebar__inner" style={{ width }}>
          <div className="right-sidebar__header">
            <button
              type="button"
              className="icon-button"
              title="Collapse sidebar"
              aria-label="Collapse workspace sidebar"
              onClick={() => toggle("right")}
            >
              <Icon name="sidebar-right-collapse" size={16} />
            </button>
            <TabBar />
          </div>
          <TabContent />
          <RegionBoundary area="previews">
            <PreviewPanels />
          </RegionBoundary>
          <RegionBoundary area="context">
            <DevContextMeter />
          </RegionBoundary>
        </div>
      )}
    </aside>
  );
}
