// Back, Forward and Reload beside the wordmark. Holding Back or Forward for
// 400 ms, or right-clicking it, lists the history in that direction.
import { useRef, useState, type MouseEvent, type PointerEvent } from "react";
import { windowEffects } from "../engine/windowEffects";
import { ProjectGlyph } from "../platform/ProjectDialogs";
import { projectIcon } from "../platform/projectIconSet";
import { useProjectStore } from "../platform/projectStore";
import { ContextMenu } from "./ContextMenu";
import type { ContextMenuItem } from "./contextMenuItem";
import { Icon } from "./icons";
import { historyInDirection, useNavigationStore, type Destination } from "./navigationStore";
import { supportNavigation } from "./supportNavigation";

export const HOLD_MENU_MS = 400;

type Direction = "back" | "forward";

function describe(destination: Destination): Pick<ContextMenuItem, "label" | "icon" | "iconNode"> {
  switch (destination.kind) {
    case "quarvel":
      return { label: "Quarvel", icon: "download" };
    case "support": {
      const chat = supportNavigation.get().describeChat(destination.id);
      return {
        label: chat.label ?? "Support Chat",
        icon: chat.bug ? "alert-triangle" : "message-square",
      };
    }
    case "project": {
      const project = useProjectStore
        .getState()
        .projectList.find((entry) => entry.id === destination.id);
      const label = project?.name || "Project";
      // The glyph the user chose for the project, as the project list shows it.
      if (projectIcon(project?.icon)) {
        return { label, iconNode: <ProjectGlyph icon={project?.icon} size={14} /> };
      }
      return { label, icon: "file-text" };
    }
  }
}

export function NavButtons() {
  const index = useNavigationStore((state) => state.index);
  const length = useNavigationStore((state) => state.history.length);
  const [menu, setMenu] = useState<{ items: ContextMenuItem[]; x: number; y: number } | null>(null);
  const holdTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const heldOpen = useRef(false);

  const openMenu = (direction: Direction, button: HTMLElement) => {
    const { history, index: current, jumpTo } = useNavigationStore.getState();
    const entries = historyInDirection(history, current, direction);
    if (entries.length === 0) return;
    const rect = button.getBoundingClientRect();
    setMenu({
      x: rect.left,
      y: rect.bottom + 2,
      items: entries.map((entry) => ({
        ...describe(entry.destination),
        onClick: () => jumpTo(entry.index),
      })),
    });
  };

  const cancelHold = () => clearTimeout(holdTimer.current);

  const directionOf = (button: HTMLButtonElement): Direction =>
    button.dataset.direction === "forward" ? "forward" : "back";

  const onPointerDown = (event: PointerEvent<HTMLButtonElement>) => {
    if (event.button !== 0) return;
    heldOpen.current = false;
    const button = event.currentTarget;
    cancelHold();
    holdTimer.current = setTimeout(() => {
      heldOpen.current = true;
      openMenu(directionOf(button), button);
    }, HOLD_MENU_MS);
  };
  const onContextMenu = (event: MouseEvent<HTMLButtonElement>) => {
    event.preventDefault();
    cancelHold();
    openMenu(directionOf(event.currentTarget), event.currentTarget);
  };
  const onClick = (event: MouseEvent<HTMLButtonElement>) => {
    // The click that ends a hold only closes the hold; the menu stays.
    if (heldOpen.current) {
      heldOpen.current = false;
      return;
    }
    const navigation = useNavigationStore.getState();
    if (directionOf(event.currentTarget) === "back") navigation.back();
    else navigation.forward();
  };
  const handlers = {
    onPointerDown,
    onPointerUp: cancelHold,
    onPointerLeave: cancelHold,
    onContextMenu,
    onClick,
  };

  return (
    <div className="nav-buttons">
      <button
        type="button"
        className="title-bar__nav"
        aria-label="Back"
        title="Back"
        disabled={index <= 0}
        data-direction="back"
        {...handlers}
      >
        <Icon name="chevron-left" size={16} />
      </button>
      <button
        type="button"
        className="title-bar__nav"
        aria-label="Forward"
        title="Forward"
        disabled={length === 0 || index >= length - 1}
        data-direction="forward"
        {...handlers}
      >
        <Icon name="chevron-right" size={16} />
      </button>
      <button
        type="button"
        className="title-bar__nav"
        aria-label="Reload"
        title="Reload"
        onClick={() => windowEffects.reloadWindow()}
      >
        <Icon name="refresh-cw" size={13} />
      </button>
      {menu && <ContextMenu {...menu} onClose={() => setMenu(null)} />}
    </div>
  );
}
