// The one menu every part of the UI opens: at a point, kept inside the window,
// closed by Escape or a press outside it. It takes keyboard focus while open (arrow keys move,
// Right and Left open and leave submenus) and hands it back on close.
import {
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type KeyboardEvent as ReactKeyboardEvent,
} from "react";
import type { ContextMenuItem } from "./contextMenuItem";
import { Icon } from "./icons";
import { menuMoveFor, menuTarget } from "./menuKeys";
import { placeMenu, submenuSide } from "./menuPlacement";
import "./shellMenu.css";

export type { ContextMenuItem };

export interface ContextMenuProps {
  items: ContextMenuItem[];
  x: number;
  y: number;
  onClose: () => void;
  /** A press on this element leaves the menu to the element's own click. */
  anchor?: Element;
}

const viewport = () => ({ width: window.innerWidth, height: window.innerHeight });

/** The list's own items (not its submenus'), in order. */
function ownItems(list: HTMLElement): HTMLButtonElement[] {
  return [...list.querySelectorAll<HTMLButtonElement>(":scope > .shell-menu__row > button")];
}

function MenuList({
  items,
  onClose,
  className,
  style,
  onLeave,
  takeFocus = true,
}: {
  items: ContextMenuItem[];
  onClose: () => void;
  className: string;
  style?: React.CSSProperties;
  /** Left Arrow in a submenu: back to the item that opened it. */
  onLeave?: () => void;
  /** Takes focus when it opens: the menu itself, or a submenu opened from the keyboard. */
  takeFocus?: boolean;
}) {
  const [openSub, setOpenSub] = useState<number | null>(null);
  const [subByKey, setSubByKey] = useState(false);
  const [subSide, setSubSide] = useState<"left" | "right">("right");
  const list = useRef<HTMLDivElement>(null);
  const hasCheck = items.some((item) => item.checked !== undefined);
  // Rows without an icon keep the icon column so labels line up.
  const hasIcon = items.some((item) => item.icon !== undefined || item.iconNode !== undefined);

  useEffect(() => {
    const element = list.current;
    if (!element || !takeFocus) return;
    const buttons = ownItems(element);
    const first = menuTarget(
      buttons.map((button) => !button.disabled),
      -1,
      "first",
    );
    (first === null ? element : buttons[first])?.focus();
  }, [takeFocus]);

  const openSubmenu = (index: number, row: Element, byKey: boolean) => {
    setSubSide(submenuSide(row.getBoundingClientRect().right, viewport().width));
    setSubByKey(byKey);
    setOpenSub(index);
  };

  const onKeyDown = (event: ReactKeyboardEvent<HTMLDivElement>) => {
    const element = list.current;
    if (!element) return;
    const buttons = ownItems(element);
    const at = buttons.indexOf(document.activeElement as HTMLButtonElement);
    const move = menuMoveFor(event.key);
    if (move) {
      const target = menuTarget(
        buttons.map((button) => !button.disabled),
        at,
        move,
      );
      if (target !== null) buttons[target]?.focus();
    } else if (event.key === "ArrowRight" && at >= 0 && items[rowIndex(buttons[at])]?.submenu) {
      const button = buttons[at] as HTMLButtonElement;
      openSubmenu(rowIndex(button), button.closest(".shell-menu__row") as Element, true);
    } else if (event.key === "ArrowLeft" && onLeave) {
      onLeave();
    } else if (event.key === "Tab") {
      // Tab leaves the menu: it closes, and focus goes back to where it was.
      onClose();
    } else {
      return;
    }
    event.preventDefault();
    event.stopPropagation();
  };

  return (
    <div
      ref={list}
      className={className}
      role="menu"
      style={style}
      tabIndex={-1}
      onKeyDown={onKeyDown}
    >
      {items.map((item, index) => {
        if (item.separator)
          return <div key={index} className="shell-menu__separator" role="separator" />;
        const classes = ["shell-menu__item"];
        if (item.danger) classes.push("shell-menu__item--danger");
        if (item.strong) classes.push("shell-menu__item--strong");
        return (
          <div
            key={index}
            className="shell-menu__row"
            data-index={index}
            onMouseEnter={(event) => {
              if (!item.submenu) return setOpenSub(null);
              openSubmenu(index, event.currentTarget, false);
            }}
          >
            <button
              type="button"
              role="menuitem"
              className={classes.join(" ")}
              disabled={item.disabled}
              title={item.disabled ? item.tooltip : undefined}
              aria-haspopup={item.submenu ? "menu" : undefined}
              aria-expanded={item.submenu ? openSub === index : undefined}
              onClick={(event) => {
                if (item.disabled) return;
                if (item.submenu) {
                  // A click from Enter or Space has no pointer detail.
                  openSubmenu(
                    index,
                    event.currentTarget.closest(".shell-menu__row") as Element,
                    event.detail === 0,
                  );
                  return;
                }
                item.onClick?.();
                onClose();
              }}
            >
              {hasCheck && (
                <span className="shell-menu__check">
                  {item.checked && <Icon name="check" size={14} />}
                </span>
              )}
              {hasIcon && (
                <span className="shell-menu__icon">
                  {item.iconNode ?? (item.icon && <Icon name={item.icon} size={14} />)}
                </span>
              )}
              <span className="shell-menu__label">{item.label}</span>
              {item.hint && <span className="shell-menu__hint">{item.hint}</span>}
              {item.submenu && <Icon name="chevron-right" size={12} className="shell-menu__more" />}
            </button>
            {item.submenu && openSub === index && (
              <MenuList
                items={item.submenu}
                onClose={onClose}
                className={`shell-menu shell-menu--sub shell-menu--${subSide}`}
                takeFocus={subByKey}
                onLeave={() => {
                  setOpenSub(null);
                  ownItems(list.current as HTMLDivElement)
                    .find((button) => rowIndex(button) === index)
                    ?.focus();
                }}
              />
            )}
          </div>
        );
      })}
    </div>
  );
}

function rowIndex(button: Element | undefined): number {
  return Number(button?.closest<HTMLElement>(".shell-menu__row")?.dataset.index ?? -1);
}

export function ContextMenu({ items, x, y, onClose, anchor }: ContextMenuProps) {
  const ref = useRef<HTMLDivElement>(null);
  const [position, setPosition] = useState({ x, y });
  // Read while rendering, before the menu takes focus.
  const [returnTo] = useState(() =>
    document.activeElement instanceof HTMLElement ? document.activeElement : null,
  );

  useEffect(
    () => () => {
      // Unless what the item did moved focus on (a dialog's field), it goes back.
      const now = document.activeElement;
      const lost = !now || now === document.body || !now.isConnected || ref.current?.contains(now);
      if (lost && returnTo?.isConnected) returnTo.focus();
    },
    [returnTo],
  );

  useLayoutEffect(() => {
    const element = ref.current;
    if (!element) return;
    const box = element.getBoundingClientRect();
    setPosition(placeMenu({ x, y }, { width: box.width, height: box.height }, viewport()));
  }, [x, y, items]);

  useEffect(() => {
    const onPress = (event: MouseEvent) => {
      const target = event.target as Node;
      if (ref.current?.contains(target) || anchor?.contains(target)) return;
      onClose();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      // The Escape that closes a menu closes nothing behind it.
      event.preventDefault();
      onClose();
    };
    document.addEventListener("mousedown", onPress, true);
    document.addEventListener("keydown", onKey, true);
    return () => {
      document.removeEventListener("mousedown", onPress, true);
      document.removeEventListener("keydown", onKey, true);
    };
  }, [onClose, anchor]);

  return (
    <div ref={ref} className="shell-menu-root" style={{ left: position.x, top: position.y }}>
      <MenuList items={items} onClose={onClose} className="shell-menu" />
    </div>
  );
}
