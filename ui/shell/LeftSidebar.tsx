import { useEffect, useId, useRef, useState } from "react";
import { windowEffects } from "../engine/windowEffects";
import { useAuthStore } from "../platform/authStore";
import { avatarSrc, WEBSITE_BASE_URL } from "../platform/config";
import { ProjectList } from "../platform/ProjectList";
import { openWebsiteAuth, signOut } from "../platform/session";
import {
  SupportCollapsedButtons,
  SupportSidebarSection,
} from "../platform/support/SupportSidebarSection";
import { useCanvasStore } from "../workspace/canvasStore";
import { invoke } from "./host";
import { Icon } from "./icons";
import { useLayoutStore } from "./layoutStore";
import { useQuarvelViewStore } from "./quarvelViewStore";
import { shellDialogs } from "./shellDialogs";
import { SettingsHost } from "./settings/SettingsHost";
import { SidebarHandle } from "./SidebarHandle";
import { SIDEBAR_COLLAPSED_WIDTH } from "./sidebarWidth";
import { supportChatShowing, supportNavigation } from "./supportNavigation";
import { useSupportPopout } from "./supportPopout";
import { toggleCanvas } from "../workspace/canvas/CanvasSlot";

const openPlatform = () => {
  invoke("open_in_browser", { url: `${WEBSITE_BASE_URL}/dashboard` }).catch(() => undefined);
};

function openQuarvel() {
  supportNavigation.get().closePopout();
  useQuarvelViewStore.getState().open();
}

function QuarvelLogo({ size }: { size: number }) {
  const [failed, setFailed] = useState(false);
  if (failed) return <Icon name="download" size={Math.round(size * 0.7)} />;
  return (
    <img
      className="quarvel-logo"
      src="./quarvel.svg"
      alt=""
      width={size}
      height={size}
      onError={() => setFailed(true)}
    />
  );
}

/** Switches to the project, first leaving the Quarvel view or a popped-out support chat. */
function openProject(projectId: string) {
  useQuarvelViewStore.getState().close();
  supportNavigation.get().closePopout();
  windowEffects.openProject(projectId);
}

function SidebarProjects({ collapsed }: { collapsed: boolean }) {
  const quarvel = useQuarvelViewStore((state) => state.isOpen);
  const support = supportChatShowing(useSupportPopout());
  return (
    <ProjectList collapsed={collapsed} selectable={!quarvel && !support} onOpen={openProject} />
  );
}

function AvatarImage({ src, size, letter }: { src: string; size: number; letter: string }) {
  const [failed, setFailed] = useState(false);
  if (failed) return <AvatarLetter size={size} letter={letter} />;
  return (
    <img
      className="avatar"
      src={src}
      alt=""
      width={size}
      height={size}
      onError={() => setFailed(true)}
    />
  );
}

function AvatarLetter({ size, letter }: { size: number; letter: string }) {
  return (
    <span className="avatar avatar--letter" style={{ width: size, height: size }} aria-hidden>
      {letter}
    </span>
  );
}

/** The avatar image, else the username's first letter. */
function Avatar({ size }: { size: number }) {
  const user = useAuthStore((state) => state.user);
  const src = avatarSrc(user?.avatar_url);
  const letter = (user?.username ?? "?").charAt(0).toUpperCase();
  return src ? (
    <AvatarImage key={src} src={src} size={size} letter={letter} />
  ) : (
    <AvatarLetter size={size} letter={letter} />
  );
}

const SIGN_IN_HINT = "Opens the sign-in page in your browser.";

/**
 * The sign-in buttons open a page in another program: assistive technology is told so before
 * the press, and that it happened after it.
 */
function useSignInButton() {
  const hint = useId();
  const [opened, setOpened] = useState(false);
  return {
    props: {
      "aria-describedby": hint,
      onClick: () => {
        openWebsiteAuth("login");
        setOpened(true);
      },
    },
    notes: (
      <>
        <span id={hint} className="visually-hidden">
          {SIGN_IN_HINT}
        </span>
        <span className="visually-hidden" role="status">
          {opened ? "The sign-in page opened in your browser." : ""}
        </span>
      </>
    ),
  };
}

function AccountFooter() {
  const user = useAuthStore((state) => state.user);
  const [menuOpen, setMenuOpen] = useState(false);
  const footer = useRef<HTMLDivElement>(null);
  const signIn = useSignInButton();
  const menuId = useId();

  useEffect(() => {
    if (!menuOpen) return;
    const onPress = (event: MouseEvent) => {
      if (!footer.current?.contains(event.target as Node)) setMenuOpen(false);
    };
    document.addEventListener("mousedown", onPress);
    return () => document.removeEventListener("mousedown", onPress);
  }, [menuOpen]);

  if (!user) {
    return (
      <div className="sidebar-footer">
        <button type="button" className="sidebar-item" {...signIn.props}>
          <Icon name="user-plus" size={15} />
          <span className="sidebar-item__label">Sign Up / Sign In</span>
        </button>
        {signIn.notes}
      </div>
    );
  }
  const choose = (action: () => void) => () => {
    setMenuOpen(false);
    action();
  };
  return (
    <div className="sidebar-footer" ref={footer}>
      {menuOpen && (
        <div className="account-menu" role="menu" id={menuId} aria-label="Account">
          <div className="account-menu__email">{user.email}</div>
          <div className="account-menu__separator" role="separator" />
          <button type="button" role="menuitem" onClick={choose(() => shellDialogs.openSettings())}>
            <Icon name="settings" size={14} /> Settings
          </button>
          <button
            type="button"
            role="menuitem"
            onClick={choose(() => shellDialogs.openSettings("usage"))}
          >
            <Icon name="bar-chart-2" size={14} /> Usage &amp; Billing
          </button>
          <div className="account-menu__separator" role="separator" />
          <button type="button" role="menuitem" onClick={choose(() => shellDialogs.openAbout())}>
            <Icon name="help-circle" size={14} /> About
          </button>
          <button type="button" role="menuitem" onClick={choose(signOut)}>
            <Icon name="x" size={14} /> Log out
          </button>
        </div>
      )}
      <button
        type="button"
        className="sidebar-item account-button"
        aria-haspopup="menu"
        aria-expanded={menuOpen}
        aria-controls={menuOpen ? menuId : undefined}
        onClick={() => setMenuOpen((open) => !open)}
      >
        <Avatar size={22} />
        <span className="sidebar-item__label">{user.username}</span>
        <Icon
          name="chevron-down"
          size={14}
          className={`account-button__chevron${menuOpen ? " is-open" : ""}`}
        />
      </button>
    </div>
  );
}

function ExpandedSidebar() {
  const quarvel = useQuarvelViewStore((state) => state.isOpen);
  const canvas = useCanvasStore((state) => state.isOpen);
  const toggle = useLayoutStore((state) => state.toggleCollapsed);
  return (
    <>
      <div className="sidebar-header">
        <button
          type="button"
          className="new-project"
          onClick={() => shellDialogs.openCreateProject()}
        >
          <Icon name="plus" size={15} />
          New Project
        </button>
        <button
          type="button"
          className="icon-button"
          title="Collapse sidebar"
          aria-label="Collapse projects sidebar"
          onClick={() => toggle("left")}
        >
          <Icon name="sidebar-collapse" size={16} />
        </button>
      </div>
      <nav className="sidebar-nav">
        <button type="button" className="sidebar-item" onClick={openPlatform}>
          <Icon name="box" size={15} />
          <span className="sidebar-item__label">NORB Platform</span>
          <Icon name="external-link" size={12} className="sidebar-item__trailing" />
        </button>
        <button
          type="button"
          className={`sidebar-item${quarvel ? " is-active" : ""}`}
          title="Open Quarvel"
          onClick={openQuarvel}
        >
          <QuarvelLogo size={20} />
          <span className="sidebar-item__label">Quarvel</span>
        </button>
      </nav>
      <div className="sidebar-section-label">PROJECTS</div>
      <div className="sidebar-scroll">
        <SidebarProjects collapsed={false} />
        <SupportSidebarSection />
      </div>
      <div className="sidebar-nav sidebar-nav--bottom">
        <button
          type="button"
          className={`sidebar-item canvas-toggle${canvas ? " is-active" : ""}`}
          title="Open the Design Canvas"
          aria-pressed={canvas}
          onClick={toggleCanvas}
        >
          <Icon name="columns" size={15} />
          <span className="sidebar-item__label">Design Canvas</span>
        </button>
      </div>
      <AccountFooter />
    </>
  );
}

function CollapsedSidebar() {
  const user = useAuthStore((state) => state.user);
  const quarvel = useQuarvelViewStore((state) => state.isOpen);
  const canvas = useCanvasStore((state) => state.isOpen);
  const toggle = useLayoutStore((state) => state.toggleCollapsed);
  const signIn = useSignInButton();
  useSupportPopout();
  return (
    <>
      <button
        type="button"
        className="icon-button sidebar-collapsed__expand"
        title="Expand sidebar"
        aria-label="Expand projects sidebar"
        onClick={() => toggle("left")}
      >
        <Icon name="sidebar-expand" size={16} />
      </button>
      <button
        type="button"
        className="sidebar-round sidebar-round--primary"
        title="New Project"
        aria-label="New Project"
        onClick={() => shellDialogs.openCreateProject()}
      >
        <Icon name="plus" size={16} />
      </button>
      <button
        type="button"
        className="sidebar-round"
        title="NORB Platform"
        aria-label="NORB Platform"
        onClick={openPlatform}
      >
        <Icon name="box" size={16} />
      </button>
      <button
        type="button"
        className={`sidebar-round${quarvel ? " is-active" : ""}`}
        title="Quarvel"
        aria-label="Quarvel"
        onClick={openQuarvel}
      >
        <QuarvelLogo size={22} />
      </button>
      <div className="sidebar-collapsed__divider" />
      <div className="sidebar-scroll sidebar-scroll--collapsed">
        <SidebarProjects collapsed />
        <SupportCollapsedButtons />
      </div>
      <button
        type="button"
        className={`sidebar-round canvas-toggle${canvas ? " is-active" : ""}`}
        title="Design Canvas"
        aria-pressed={canvas}
        aria-label="Design Canvas"
        onClick={toggleCanvas}
      >
        <Icon name="columns" size={16} />
      </button>
      {user ? (
        <button
          type="button"
          className="sidebar-round sidebar-round--avatar"
          title={user.username}
          // Its press signs out: the name says so, not just whose picture it is.
          aria-label={`Log out ${user.username}`}
          onClick={signOut}
        >
          <Avatar size={28} />
        </button>
      ) : (
        <>
          <button
            type="button"
            className="sidebar-round"
            title="Sign Up / Sign In"
            aria-label="Sign Up / Sign In"
            {...signIn.props}
          >
            <Icon name="user-plus" size={16} />
          </button>
          {signIn.notes}
        </>
      )}
    </>
  );
}

export function LeftSidebar() {
  const { width, collapsed, animating, resizing } = useLayoutStore((state) => state.left);
  const classes = ["left-sidebar"];
  if (collapsed) classes.push("is-collapsed");
  if (animating) classes.push("is-animating");
  if (resizing) classes.push("is-resizing");
  return (
    <aside
      className={classes.join(" ")}
      style={{ width: collapsed ? SIDEBAR_COLLAPSED_WIDTH : width }}
      data-testid="left-sidebar"
      aria-label="Projects sidebar"
    >
      <div className="left-sidebar__inner">
        {collapsed ? <CollapsedSidebar /> : <ExpandedSidebar />}
      </div>
      {!collapsed && <SidebarHandle side="left" />}
      <SettingsHost />
    </aside>
  );
}
