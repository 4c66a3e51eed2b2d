import { useEffect, useState, type ReactNode } from "react";
import { useProjectStore } from "../platform/projectStore";
import { DRAG_REGION_ATTRIBUTE } from "./dragRegion";
import { NavButtons } from "./NavButtons";
import { useQuarvelViewStore } from "./quarvelViewStore";
import { useSupportPopout } from "./supportPopout";
import { supportNavigation } from "./supportNavigation";
import { UpdateIndicator } from "./UpdateIndicator";
import { appWindow } from "./window";
import { requestClose } from "./windowClose";
import { Wordmark } from "./Wordmark";

const dragProps = { [DRAG_REGION_ATTRIBUTE]: "" };

function useMaximized(): boolean {
  const [maximized, setMaximized] = useState(false);
  useEffect(() => {
    let live = true;
    const refresh = () => {
      appWindow.isMaximized().then(
        (value) => live && setMaximized(Boolean(value)),
        () => undefined,
      );
    };
    refresh();
    window.addEventListener("resize", refresh);
    return () => {
      live = false;
      window.removeEventListener("resize", refresh);
    };
  }, []);
  return maximized;
}

/** "Quarvel", the popped-out support chat's label, or the selected project's name. */
function useTitle(): string | null {
  const quarvel = useQuarvelViewStore((state) => state.isOpen);
  const support = useSupportPopout();
  const projectName = useProjectStore((state) => {
    const id = state.selectedProjectId;
    return id ? (state.projectList.find((project) => project.id === id)?.name ?? null) : null;
  });
  if (quarvel) return "Quarvel";
  if (support.poppedOut && support.activeChatId) {
    return supportNavigation.get().describeChat(support.activeChatId).label ?? "Support Chat";
  }
  return projectName || null;
}

// 10 px line glyphs, as the system's own caption buttons draw them.
const glyph = (children: ReactNode) => (
  <svg
    width="10"
    height="10"
    viewBox="0 0 10 10"
    fill="none"
    stroke="currentColor"
    strokeWidth="1"
    aria-hidden
  >
    {children}
  </svg>
);
const MINIMIZE = glyph(<path d="M0 5.5h10" />);
const MAXIMIZE = glyph(<rect x="0.5" y="0.5" width="9" height="9" />);
const RESTORE = glyph(
  <>
    <rect x="0.5" y="2.5" width="7" height="7" />
    <path d="M2.5 2.5v-2h7v7h-2" />
  </>,
);
const CLOSE = glyph(<path d="M0.5 0.5l9 9M9.5 0.5l-9 9" />);

export interface TitleBarProps {
  /** The main window adds navigation, its title and the update indicator. */
  variant?: "main" | "secondary";
  /** Shown in place of the main window's title (secondary windows). */
  title?: string;
  /** Rendered before the window buttons, after the main window's update indicator. */
  trailing?: ReactNode;
  onClose?: () => void;
}

export function TitleBar({ variant = "main", title, trailing, onClose }: TitleBarProps) {
  const maximized = useMaximized();
  const mainTitle = useTitle();
  const shown = variant === "main" ? mainTitle : (title ?? null);
  return (
    <header className="title-bar" {...dragProps}>
      <div className="title-bar__left" {...dragProps}>
        <Wordmark size={12} dragRegion interactive className="title-bar__wordmark" />
        {variant === "main" && <NavButtons />}
        {shown && (
          <>
            <span className="title-bar__separator" {...dragProps} />
            <span className="title-bar__title" title={shown} {...dragProps}>
              {shown}
            </span>
          </>
        )}
      </div>
      <div className="title-bar__spacer" {...dragProps} />
      {variant === "main" && <UpdateIndicator />}
      {trailing}
      <div className="title-bar__controls">
        <button
          type="button"
          className="title-bar__button"
          aria-label="Minimize"
          title="Minimize"
          onClick={() => void appWindow.minimize().catch(() => undefined)}
        >
          {MINIMIZE}
        </button>
        <button
          type="button"
          className="title-bar__button"
          aria-label={maximized ? "Restore" : "Maximize"}
          title={maximized ? "Restore" : "Maximize"}
          onClick={() => void appWindow.toggleMaximize().catch(() => undefined)}
        >
          {maximized ? RESTORE : MAXIMIZE}
        </button>
        <button
          type="button"
          className="title-bar__button title-bar__button--close"
          aria-label="Close"
          title="Close"
          onClick={onClose ?? requestClose}
        >
          {CLOSE}
        </button>
      </div>
    </header>
  );
}
