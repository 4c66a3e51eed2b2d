// A text block: collapsible sections, paragraphs rendered once and kept, and
// the smooth reveal of streamed text.
import { memo, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { flushSync } from "react-dom";
import { FadingMarkdown, Markdown } from "./Markdown";
import {
  nextReveal,
  RENDER_TICK_MS,
  REVEAL_START,
  REVEAL_TICK_MS,
  shownText,
  ticksDue,
} from "./reveal";
import { TextSplitter } from "./sections";

export function DotsLoader() {
  return (
    <div className="dots-loader" role="status" aria-label="Working">
      <span />
      <span />
      <span />
    </div>
  );
}

/**
 * Reveals `full` at the reveal schedule while `active`, reading the newest text through
 * `read` when given (streamed text that has not reached the props yet); calls `onDone` once it
 * is all shown after streaming. Inactive, it is `full` as it stands.
 */
export function useReveal(
  full: string,
  active: boolean,
  streaming: boolean,
  onDone: () => void,
  read?: () => string | null,
): string {
  const fullRef = useRef(full);
  const readRef = useRef(read);
  const streamingRef = useRef(streaming);
  const onDoneRef = useRef(onDone);
  const revealRef = useRef(REVEAL_START);
  const idleRef = useRef(0);
  const [shown, setShown] = useState("");

  useEffect(() => {
    fullRef.current = full;
    readRef.current = read;
    streamingRef.current = streaming;
    onDoneRef.current = onDone;
  });

  useEffect(() => {
    if (!active) return;
    const current = () => readRef.current?.() ?? fullRef.current;
    let finished = false;
    let clock = performance.now();
    const reveal = setInterval(() => {
      const due = ticksDue(clock, performance.now());
      clock = due.clock;
      const text = current();
      for (let tick = 0; tick < due.ticks && !finished; tick += 1) {
        if (revealRef.current.revealed < text.length) {
          revealRef.current = nextReveal(revealRef.current, text.length);
          idleRef.current = 0;
        } else {
          idleRef.current += 1;
          if (!streamingRef.current) {
            finished = true;
            setShown(text);
            clearInterval(reveal);
            clearInterval(render);
            onDoneRef.current();
          }
        }
      }
    }, REVEAL_TICK_MS);
    // Drawn within the tick, so a busy token stream cannot push the reveal back.
    const render = setInterval(() => {
      flushSync(() =>
        setShown(
          shownText(current(), revealRef.current.revealed, streamingRef.current, idleRef.current),
        ),
      );
    }, RENDER_TICK_MS);
    return () => {
      clearInterval(reveal);
      clearInterval(render);
    };
  }, [active]);

  return active ? shown : full;
}

/** Completed paragraphs are drawn in groups, so that a render tick compares a few groups. */
const PARAGRAPH_GROUP = 16;

const sameParagraphs = (a: { paragraphs: string[] }, b: { paragraphs: string[] }) =>
  a.paragraphs.length === b.paragraphs.length &&
  a.paragraphs.every((p, i) => p === b.paragraphs[i]);

const ParagraphGroup = memo(function ParagraphGroup({ paragraphs }: { paragraphs: string[] }) {
  return (
    <>
      {paragraphs.map((p, i) => (
        <Markdown key={i} text={p} />
      ))}
    </>
  );
}, sameParagraphs);

function Paragraphs({ paragraphs: all, fadeTail }: { paragraphs: string[]; fadeTail: boolean }) {
  const paragraphs = fadeTail ? all.slice(0, -1) : all;
  const tail = fadeTail ? all[all.length - 1] : undefined;
  const groups: string[][] = [];
  for (let i = 0; i < paragraphs.length; i += PARAGRAPH_GROUP) {
    groups.push(paragraphs.slice(i, i + PARAGRAPH_GROUP));
  }
  return (
    <>
      {groups.map((group, i) => (
        <ParagraphGroup key={i} paragraphs={group} />
      ))}
      {tail !== undefined && <FadingMarkdown key={`tail-${paragraphs.length}`} text={tail} />}
    </>
  );
}

export function Section({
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
  // The previous split lets a growing text resume at its last paragraph break.
  const [splitter] = useState(() => new TextSplitter());
  const parts = useMemo(() => splitter.split(text), [splitter, text]);
  return (
    <div className="text-block">
      {parts.map((part, i) => {
        const last = i === parts.length - 1;
        if (part.kind === "plain") {
          return <Paragraphs key={i} paragraphs={part.paragraphs} fadeTail={streaming && last} />;
        }
        return (
          <Section
            key={i}
            title={part.title}
            expanded={part.expanded}
            unfinished={streaming && part.unfinished}
          >
            <Paragraphs paragraphs={part.paragraphs} fadeTail={streaming && last} />
          </Section>
        );
      })}
    </div>
  );
});

/**
 * A text block; while `reveal`, its text appears at the reveal schedule. One component either
 * way, so that the end of the reveal keeps the paragraphs already drawn.
 */
export function TextBlockView({
  content,
  reveal,
  streaming,
  onRevealDone,
  readContent,
}: {
  content: string;
  reveal: boolean;
  streaming: boolean;
  onRevealDone: () => void;
  readContent?: () => string | null;
}) {
  const shown = useReveal(content, reveal, streaming, onRevealDone, readContent);
  if (!reveal) return <RichText text={shown} streaming={false} />;
  if (shown === "") return <DotsLoader />;
  const revealing = streaming || shown.length < (readContent?.() ?? content).length;
  return <RichText text={shown} streaming={revealing} />;
}
