// A card over a dimmed backdrop, for the shell's own dialogs (About, release notes).
// A press on the backdrop and Escape close it.
import { useEffect, useRef, type ReactNode } from "react";
import { onOverlayEscape } from "../conversation/overlayEscape";
import { useFocusTrap } from "./focusTrap";
import { Icon } from "./icons";
import "./shellCard.css";

interface ShellCardProps {
  label: string;
  onClose: () => void;
  wide?: boolean;
  className?: string;
  children: ReactNode;
}

export function ShellCard({ label, onClose, wide, className, children }: ShellCardProps) {
  useEffect(() => onOverlayEscape(onClose), [onClose]);
  const card = useRef<HTMLDivElement>(null);
  useFocusTrap(card);
  return (
    <div
      className="shell-card__backdrop"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div
        className={`shell-card${wide ? " is-wide" : ""}${className ? ` ${className}` : ""}`}
        ref={card}
        role="dialog"
        aria-modal="true"
        aria-label={label}
        tabIndex={-1}
      >
        <button type="button" className="shell-card__close" aria-label="Close" onClick={onClose}>
          <Icon name="x" size={10} strokeWidth={2.4} />
        </button>
        {children}
      </div>
    </div>
  );
}
