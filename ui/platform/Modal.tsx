import { useCallback, useEffect, useRef, useState, type ReactNode } from "react";
import { useFocusTrap } from "../shell/focusTrap";

/** The card's exit animation; the backdrop's (150 ms) ends inside it. */
export const MODAL_EXIT_MS = 200;

/** Plays the exit animation, then calls `onClosed`. */
export function useModalExit(onClosed: () => void): { closing: boolean; close: () => void } {
  const [closing, setClosing] = useState(false);
  const done = useRef(onClosed);
  useEffect(() => {
    done.current = onClosed;
  }, [onClosed]);
  useEffect(() => {
    if (!closing) return;
    const timer = setTimeout(() => done.current(), MODAL_EXIT_MS);
    return () => clearTimeout(timer);
  }, [closing]);
  const close = useCallback(() => setClosing(true), []);
  return { closing, close };
}

interface ModalProps {
  closing: boolean;
  /** Called for a click on the backdrop outside the card or Escape; omit to keep the modal open. */
  onBackdrop?: () => void;
  label: string;
  children: ReactNode;
}

// The dialogs open now, oldest first: Escape belongs to the newest alone.
const openModals: object[] = [];

/**
 * Escape closes the dialog on top (as a press outside it would; one that must stay open keeps
 * it), and is taken before the window-wide keys, so it never also stops a running reply.
 */
function useEscapeCloses(dismiss: (() => void) | undefined): void {
  const latest = useRef(dismiss);
  useEffect(() => {
    latest.current = dismiss;
  }, [dismiss]);
  useEffect(() => {
    const self = {};
    openModals.push(self);
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape" || openModals[openModals.length - 1] !== self) return;
      event.preventDefault();
      latest.current?.();
    };
    window.addEventListener("keydown", onKey, true);
    return () => {
      window.removeEventListener("keydown", onKey, true);
      openModals.splice(openModals.indexOf(self), 1);
    };
  }, []);
}

export function Modal({ closing, onBackdrop, label, children }: ModalProps) {
  const card = useRef<HTMLDivElement>(null);
  useFocusTrap(card);
  useEscapeCloses(onBackdrop);
  return (
    <div
      className={`platform-modal__backdrop${closing ? " is-closing" : ""}`}
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onBackdrop?.();
      }}
    >
      <div
        ref={card}
        className="platform-modal__card"
        role="dialog"
        aria-modal="true"
        aria-label={label}
        tabIndex={-1}
      >
        {children}
      </div>
    </div>
  );
}
