// The one menu every part of the UI opens: at a point, kept inside the window,
// closed by Escape or a press outside it.
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import type { ContextMenuItem } from "./contextMenuItem";
import { Icon } from "./icons";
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

function MenuList({
  items,
  onClose,
  className,
  style,
}: {
  items: ContextMenuItem[];
  onClose: () => void;
  className: string;
  style?: React.CSSProperties;
}) {
  const [openSub, setOpenSub] = useState<number | null>(null);
  const [subSide, setSubSide] = useState<"left" | "right">("right");
  const hasCheck = items.some((item) => item.checked !== undefined);
  // Rows without an icon keep the icon column so labels line up.
  const hasIcon = items.some((item) => item.icon !== undefined || item.iconNode !== undefined);
  return (
    <div className={className} role="menu" style={style}>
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
            onMouseEnter={(event) => {
              if (!item.submenu) return setOpenSub(null);
              setSubSide(
                submenuSide(event.currentTarget.getBoundingClientRect().right, viewport().width),
              );
              setOpenSub(index);
            }}
          >
            <button
              type="button"
              role="menuitem"
              className={classes.join(" ")}
              disabled={item.disabled}
              title={item.disabled ? item.tooltip : undefined}
              aria-haspopup={item.submenu ? "menu" : undefined}
              onClick={() => {
                if (item.disabled || item.submenu) return;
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
              />
            )}
          </div>
        );
      })}
    </div>
  );
}

export function ContextMenu({ items, x, y, onClose, anchor }: ContextMenuProps) {
  const ref = useRef<HTMLDivElement>(null);
  const [position, setPosition] = useState({ x, y });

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
