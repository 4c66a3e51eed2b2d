// "NORB SUPPORT" in the left sidebar: the chats with their unread counts and
// menus, the hidden chats and their restore buttons; and the round buttons of
// the collapsed sidebar.
import type { MouseEvent } from "react";
import { useContextMenuStore } from "../../shell/contextMenuStore";
import type { ContextMenuItem } from "../../shell/contextMenuItem";
import { Icon } from "../../shell/icons";
import { useQuarvelViewStore } from "../../shell/quarvelViewStore";
import { openChatInMainArea } from "./supportLifecycle";
import { chatGlyph, isClosed, isPendingClose, unreadBadge, type SupportChat } from "./supportModel";
import { useSupportSectionStore } from "./supportSectionStore";
import { useSupportStore } from "./supportStore";
import "./support.css";

const HIDE_ACTIVE_TIP = "Hides open chats until the team replies or a status changes.";
const DELETE_CLOSED_TIP =
  "Clears ended chats from your list. They return if the team reopens them.";

function chatMenu(chat: SupportChat): ContextMenuItem[] {
  const hide = () => useSupportStore.getState().deleteLocally(chat.id);
  return isClosed(chat)
    ? [{ label: "Delete Chat Locally", icon: "trash", danger: true, onClick: hide }]
    : [{ label: "Hide Chat", icon: "eye-off", onClick: hide }];
}

function sectionMenu(chats: SupportChat[]): ContextMenuItem[] {
  const open = chats.some((chat) => !isClosed(chat));
  const closed = chats.some(isClosed);
  return [
    {
      label: "Hide all active",
      icon: "eye-off",
      disabled: !open,
      tooltip: HIDE_ACTIVE_TIP,
      onClick: () => useSupportStore.getState().hideAllActive(),
    },
    {
      label: "Delete all closed",
      icon: "trash",
      danger: true,
      disabled: !closed,
      tooltip: DELETE_CLOSED_TIP,
      onClick: () => useSupportStore.getState().deleteAllClosed(),
    },
  ];
}

/** Opens `items` under the button, or closes them when the same button opened them. */
function toggleMenuAt(event: MouseEvent<HTMLButtonElement>, items: ContextMenuItem[]) {
  event.stopPropagation();
  const button = event.currentTarget;
  const menus = useContextMenuStore.getState();
  if (menus.menu?.anchor === button) return menus.closeMenu();
  const box = button.getBoundingClientRect();
  menus.openMenu({ items, x: box.right, y: box.bottom, anchor: button });
}

/** The popped-out chat, unless the Quarvel view covers it. */
function useSelectedChatId(): string | null {
  const quarvel = useQuarvelViewStore((state) => state.isOpen);
  const selected = useSupportStore((state) => (state.poppedOut ? state.activeChatId : null));
  return quarvel ? null : selected;
}

function ChatRow({ chat, selected }: { chat: SupportChat; selected: boolean }) {
  const ended = isClosed(chat);
  const classes = ["sidebar-item", "support-row"];
  if (ended) classes.push("is-ended");
  if (selected) classes.push("is-active");
  return (
    // The row takes clicks anywhere on it; the keyboard reaches its open button, a sibling of
    // "More" rather than its parent.
    <div
      className={classes.join(" ")}
      data-chat-id={chat.id}
      onClick={() => openChatInMainArea(chat.id)}
      onContextMenu={(event) => {
        event.preventDefault();
        event.stopPropagation();
        useContextMenuStore
          .getState()
          .openMenu({ items: chatMenu(chat), x: event.clientX, y: event.clientY });
      }}
    >
      <span
        role="button"
        tabIndex={0}
        className="support-row__open"
        aria-current={selected ? "page" : undefined}
        onKeyDown={(event) => {
          if (event.key !== "Enter" && event.key !== " ") return;
          event.preventDefault();
          event.currentTarget.click();
        }}
      >
        <Icon name={chatGlyph(chat.type)} size={14} />
        <span className="sidebar-item__label support-row__label">{chat.label}</span>
        {ended && <span className="support-badge support-badge--ended">Ended</span>}
        {isPendingClose(chat) && <span className="support-badge">Pending</span>}
        {chat.unreadUser > 0 && (
          <span className="support-count">{unreadBadge(chat.unreadUser)}</span>
        )}
      </span>
      <button
        type="button"
        className="project-list__more"
        aria-label="More"
        onClick={(event) => toggleMenuAt(event, chatMenu(chat))}
      >
        <Icon name="more-vertical" size={12} />
      </button>
    </div>
  );
}

function HiddenChats() {
  const count = useSupportStore((state) => state.hiddenIds.length);
  const showHidden = useSupportStore((state) => state.showHidden);
  const hiddenChats = useSupportStore((state) => state.hiddenChats);
  if (count === 0) return null;
  const store = useSupportStore.getState;
  return (
    <div className="support-hidden">
      <button
        type="button"
        className="support-hidden__toggle"
        aria-expanded={showHidden}
        onClick={() => store().toggleShowHidden()}
      >
        <Icon name="eye-off" size={12} />
        {count} hidden
      </button>
      {showHidden && (
        <div className="support-hidden__list">
          {hiddenChats.length === 0 && <p className="support-hidden__loading">Loading…</p>}
          {hiddenChats.map((chat) => (
            <div key={chat.id} className="support-hidden__row">
              <Icon name={chatGlyph(chat.type)} size={12} />
              <span className="support-row__label">{chat.label}</span>
              <button
                type="button"
                className="support-icon-button"
                title="Restore chat"
                aria-label={`Restore ${chat.label}`}
                onClick={() => store().restoreHidden(chat.id)}
              >
                <Icon name="eye" size={12} />
              </button>
            </div>
          ))}
          {hiddenChats.length > 1 && (
            <button
              type="button"
              className="support-hidden__all"
              onClick={() => store().restoreAllHidden()}
            >
              Restore all
            </button>
          )}
        </div>
      )}
    </div>
  );
}

export function SupportSidebarSection() {
  const chats = useSupportStore((state) => state.chats);
  const hiddenCount = useSupportStore((state) => state.hiddenIds.length);
  const collapsed = useSupportSectionStore((state) => state.collapsed);
  const toggle = useSupportSectionStore((state) => state.toggle);
  const selected = useSelectedChatId();
  if (chats.length === 0 && hiddenCount === 0) return null;
  const unread = chats.some((chat) => chat.unreadUser > 0);
  return (
    <section className="support-section" aria-label="NORB Support">
      <div className="support-section__header">
        <button
          type="button"
          className="support-section__toggle"
          aria-label={collapsed ? "Expand NORB Support" : "Collapse NORB Support"}
          aria-expanded={!collapsed}
          onClick={toggle}
        >
          <Icon name={collapsed ? "chevron-right" : "chevron-down"} size={12} />
          <span>NORB SUPPORT</span>
          {collapsed && unread && (
            <span
              className="support-section__dot"
              title="Unread support messages"
              aria-label="Unread support messages"
            />
          )}
        </button>
        <button
          type="button"
          className="project-list__more support-section__more"
          aria-label="Support options"
          title="Support options"
          onClick={(event) => toggleMenuAt(event, sectionMenu(chats))}
        >
          <Icon name="more-vertical" size={12} />
        </button>
      </div>
      {!collapsed && (
        <div className="support-section__body">
          {chats.map((chat) => (
            <ChatRow key={chat.id} chat={chat} selected={chat.id === selected} />
          ))}
          <HiddenChats />
        </div>
      )}
    </section>
  );
}

/** One round button per chat in the collapsed sidebar, while the section is expanded. */
export function SupportCollapsedButtons() {
  const chats = useSupportStore((state) => state.chats);
  const collapsed = useSupportSectionStore((state) => state.collapsed);
  const selected = useSelectedChatId();
  if (collapsed || chats.length === 0) return null;
  return (
    <>
      {chats.map((chat) => (
        <button
          key={chat.id}
          type="button"
          className={`sidebar-round${chat.id === selected ? " is-active" : ""}`}
          title={chat.label}
          aria-label={chat.label}
          onClick={() => openChatInMainArea(chat.id)}
        >
          <Icon name={chatGlyph(chat.type)} size={15} />
        </button>
      ))}
    </>
  );
}
