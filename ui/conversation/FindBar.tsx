import { ChevronDown, ChevronUp, X } from "lucide-react";
import { useEffect, useRef, type KeyboardEvent } from "react";
import { focusChatInput } from "./chatInputFocus";
import { closeFindBar, jumpToResult, typeFindQuery } from "./findActions";
import { findStatus, markQuery, stepIndex } from "./findJump";
import { useFindStore, type FindResult } from "./findStore";
import "./FindBar.css";

function authorOf(result: FindResult): string {
  if (result.role === "user") return "You";
  if (result.agent === "designer") return "Designer";
  return "NORB";
}

/** Searches the conversation through the Engine and jumps to the hits. */
export function FindBar() {
  const query = useFindStore((s) => s.query);
  const results = useFindStore((s) => s.results);
  const activeIndex = useFindStore((s) => s.activeIndex);
  const searching = useFindStore((s) => s.searching);
  const jumping = useFindStore((s) => s.jumping);
  const inputRef = useRef<HTMLInputElement | null>(null);
  const status = findStatus({ query, jumping, searching, results, activeIndex });

  useEffect(() => {
    inputRef.current?.focus();
  }, []);

  // A fresh answer selects its first hit; bring it into view.
  useEffect(() => {
    const index = useFindStore.getState().activeIndex;
    if (results.length > 0 && index >= 0) void jumpToResult(index);
  }, [results]);

  const close = () => {
    closeFindBar();
    focusChatInput();
  };

  const go = (delta: 1 | -1) => {
    const next = stepIndex(activeIndex, results.length, delta);
    if (next >= 0) void jumpToResult(next);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter") {
      event.preventDefault();
      go(event.shiftKey ? -1 : 1);
    } else if (event.key === "Escape") {
      event.preventDefault();
      event.stopPropagation();
      close();
    }
  };

  return (
    <div className="find-bar" role="search" aria-label="Find in conversation">
      <div className="find-bar__row">
        <input
          ref={inputRef}
          className="find-bar__input"
          type="text"
          value={query}
          placeholder="Find in conversation"
          aria-label="Find in conversation"
          onChange={(event) => typeFindQuery(event.currentTarget.value)}
          onKeyDown={onKeyDown}
        />
        <span className="find-bar__status" role="status" aria-live="polite">
          {status}
        </span>
        <button
          type="button"
          className="chat-icon-button"
          aria-label="Previous match"
          disabled={results.length === 0}
          onClick={() => go(-1)}
        >
          <ChevronUp size={14} aria-hidden="true" />
        </button>
        <button
          type="button"
          className="chat-icon-button"
          aria-label="Next match"
          disabled={results.length === 0}
          onClick={() => go(1)}
        >
          <ChevronDown size={14} aria-hidden="true" />
        </button>
        <button type="button" className="chat-icon-button" aria-label="Close find" onClick={close}>
          <X size={14} aria-hidden="true" />
        </button>
      </div>
      {results.length > 0 && (
        <ul className="find-bar__results" aria-label="Matches">
          {results.map((result, index) => (
            <li key={`${result.id}-${index}`}>
              <button
                type="button"
                className={`find-bar__result${index === activeIndex ? " is-active" : ""}`}
                aria-current={index === activeIndex ? "true" : undefined}
                onClick={() => void jumpToResult(index)}
              >
                <span className="find-bar__author">{authorOf(result)}</span>
                <span className="find-bar__snippet">
                  {markQuery(result.snippet, query).map((piece, i) =>
                    piece.hit ? (
                      <mark key={i}>{piece.text}</mark>
                    ) : (
                      <span key={i}>{piece.text}</span>
                    ),
                  )}
                </span>
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
