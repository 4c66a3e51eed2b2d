// A text block: collapsible sections, paragraphs rendered once and kept, and
// the smooth reveal of streamed text.
import { memo, useEffect, useRef, useState, type ReactNode } from "react";
import { flushSync } from "react-dom";
import { FadingMarkdown, Markdown } from "./Markdown";
import { nextRevealed, RENDER_TICK_MS, REVEAL_TICK_MS, shownText, splitParagraphs } from "./reveal";
import { splitSections } from "./sections";

export function DotsLoader() {
  return (
    <div className="dots-loader" role="status" aria-label="Working">
      <span />
      <span />
      <span />
    </div>
  );
}

/** Reveals `full` at the reveal schedule; calls `onDone` once it is all shown after streaming. */
export function useReveal(full: string, streaming: boolean, onDone: () => void): string {
  const fullRef = useRef(full);
  const streamingRef = useRef(streaming);
  const onDoneRef = useRef(onDone);
  const revealedRef = useRef(0);
  const idleRef = useRef(0);
  const [shown, setShown] = useState("");

  useEffect(() => {
    fullRef.current = full;
    streamingRef.current = streaming;
    onDoneRef.current = onDone;
  });

  useEffect(() => {
    let finished = false;
    const reveal = setInterval(() => {
      const text = fullRef.current;
      if (revealedRef.current < text.length) {
        revealedRef.current = nextRevealed(revealedRef.current, text.length);
        idleRef.current = 0;
      } else {
        idleRef.current += 1;
        if (!streamingRef.current && !finished) {
          finished = true;
          setShown(text);
          clearInterval(reveal);
          clearInterval(render);
          onDoneRef.current();
        }
      }
    }, REVEAL_TICK_MS);
    // Drawn within the tick, so a busy token stream cannot push the reveal back.
    const render = setInterval(() => {
      flushSync(() =>
        setShown(
          shownText(fullRef.current, revealedRef.current, streamingRef.current, idleRef.current),
        ),
      );
    }, RENDER_TICK_MS);
    return () => {
      clearInterval(reveal);
      clearInterval(render);
    };
  }, []);

  return shown;
}

function Paragraphs({ text, fadeTail }: { text: string; fadeTail: boolean }) {
  const paragraphs = splitParagraphs(text);
  return (
    <>
      {paragraphs.map((p, i) =>
        fadeTail && i === paragraphs.length - 1 ? (
          <FadingMarkdown key={`tail-${i}`} text={p} />
        ) : (
          <Markdown key={i} text={p} />
        ),
      )}
    </>
  );
}

function Section({
  title,
  expanded,
  unfinished,
  children,
}: {
  title: string;
  expanded: boolean;
  unfinished: boolean;
  children: ReactNode;
}) {
  const [open, setOpen] = useState(expanded);
  return (
    <div className={`md-section${open ? " open" : ""}`}>
      <button
        type="button"
        className="md-section-head"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
      >
        <span aria-hidden="true">{open ? "▾" : "▸"}</span> {title}
        {unfinished && !open && <span className="md-still-writing">Still writing</span>}
      </button>
      {open && <div className="md-section-body">{children}</div>}
    </div>
  );
}

export const RichText = memo(function RichText({
  text,
  streaming,
}: {
  text: string;
  streaming: boolean;
}) {
  const parts = splitSections(text);
  return (
    <div className="text-block">
      {parts.map((part, i) => {
        const last = i === parts.length - 1;
        if (part.kind === "plain") {
          return <Paragraphs key={i} text={part.text} fadeTail={streaming && last} />;
        }
        return (
          <Section
            key={i}
            title={part.title}
            expanded={part.expanded}
            unfinished={streaming && part.unfinished}
          >
            <Paragraphs text={part.text} fadeTail={streaming && last} />
          </Section>
        );
      })}
    </div>
  );
});

function RevealedText({
  content,
  streaming,
  onDone,
}: {
  content: string;
  streaming: boolean;
  onDone: () => void;
}) {
  const shown = useReveal(content, streaming, onDone);
  if (shown === "") return <DotsLoader />;
  const revealing = streaming || shown.length < content.length;
  return <RichText text={shown} streaming={revealing} />;
}

export function TextBlockView({
  content,
  reveal,
  streaming,
  onRevealDone,
}: {
  content: string;
  reveal: boolean;
  streaming: boolean;
  onRevealDone: () => void;
}) {
  if (reveal) return <RevealedText content={content} streaming={streaming} onDone={onRevealDone} />;
  return <RichText text={content} streaming={false} />;
}
