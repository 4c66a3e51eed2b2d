import { useState, type KeyboardEvent, type RefObject } from "react";
import { useComposerStore } from "./composerStore";

interface Props {
  inputRef: RefObject<HTMLTextAreaElement | null>;
  slotRefs: RefObject<Array<HTMLButtonElement | null>>;
}

/** Three per-project slots to park a draft in and take it back later. */
export function StashPanel({ inputRef, slotRefs }: Props) {
  const slots = useComposerStore((s) => s.stashSlots);
  const stashEnter = useComposerStore((s) => s.stashEnter);
  const deleteStash = useComposerStore((s) => s.deleteStash);
  const setStashOpen = useComposerStore((s) => s.setStashOpen);
  const [armed, setArmed] = useState<{ slot: number; choice: "delete" | "keep" } | null>(null);

  const focusSlot = (i: number) => {
    if (i === 3) inputRef.current?.focus();
    else slotRefs.current[i]?.focus();
  };

  const onKeyDown = (i: number, event: KeyboardEvent<HTMLButtonElement>) => {
    const slot = slots[i] ?? null;
    if (armed?.slot === i) {
      if (event.key === "ArrowLeft" || event.key === "ArrowRight") {
        event.preventDefault();
        setArmed({ slot: i, choice: armed.choice === "delete" ? "keep" : "delete" });
        return;
      }
      if (event.key === "Enter") {
        event.preventDefault();
        if (armed.choice === "delete") deleteStash(i);
        setArmed(null);
        return;
      }
      if (event.key === "Escape") {
        event.preventDefault();
        setArmed(null);
        return;
      }
    }
    switch (event.key) {
      case "ArrowUp":
        event.preventDefault();
        setArmed(null);
        focusSlot((i + 3) % 4);
        break;
      case "ArrowDown":
        event.preventDefault();
        setArmed(null);
        focusSlot(i + 1);
        break;
      case "Enter":
        event.preventDefault();
        if (stashEnter(i)) inputRef.current?.focus();
        break;
      case "Backspace":
      case "Delete":
        event.preventDefault();
        if (slot !== null) setArmed({ slot: i, choice: "delete" });
        break;
      case "Escape":
        event.preventDefault();
        event.stopPropagation();
        setArmed(null);
        setStashOpen(false);
        inputRef.current?.focus();
        break;
    }
  };

  return (
    <div className="chat-stash" role="group" aria-label="Stash">
      {slots.map((slot, i) => {
        const summary =
          slot === null
            ? "empty"
            : slot.text.trim() !== ""
              ? slot.text
              : `${slot.attachments.length} attachment${slot.attachments.length === 1 ? "" : "s"}`;
        const isArmed = armed?.slot === i;
        return (
          <div key={i} className="chat-stash__row">
            <button
              type="button"
              ref={(el) => {
                slotRefs.current[i] = el;
              }}
              className={`chat-stash__slot${slot === null ? " chat-stash__slot--empty" : ""}`}
              aria-label={`Stash slot ${i + 1}: ${summary}`}
              onKeyDown={(event) => onKeyDown(i, event)}
              onClick={() => {
                if (stashEnter(i)) inputRef.current?.focus();
              }}
            >
              <span className="chat-stash__number">{i + 1}</span>
              <span className="chat-stash__text">{summary}</span>
            </button>
            {isArmed && (
              <span className="chat-stash__confirm" role="status">
                Delete this slot?{" "}
                <span className={armed.choice === "delete" ? "is-chosen" : ""}>Delete</span>{" "}
                <span className={armed.choice === "keep" ? "is-chosen" : ""}>Keep</span>
              </span>
            )}
          </div>
        );
      })}
    </div>
  );
}
