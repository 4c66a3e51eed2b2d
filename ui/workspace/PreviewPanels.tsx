// Live previews of the planner and the research agent at the bottom of the
// right sidebar.
import {
  memo,
  useEffect,
  useMemo,
  useRef,
  useState,
  type PointerEvent as ReactPointerEvent,
} from "react";
import { FadingInertMarkdown, InertMarkdown } from "../conversation/Markdown";
import { TextSplitter, type TextPart } from "../conversation/sections";
import { retryErrorText, retrySecondsLeft } from "../conversation/statusText";
import { Section } from "../conversation/TextBlockView";
import { sendCancelPlanner, sendRetryPlanner } from "../engine/outbound";
import { useProjectStore } from "../platform/projectStore";
import { useDevStore, type RetryState } from "./devStore";
import {
  draggedPercent,
  PANEL_GONE_MS,
  PANEL_LINGER_MS,
  PARAGRAPH_BLOCK,
  previewText,
  runsOf,
} from "./previewModel";
import "./lifecycle.css";

type PanelLife = "shown" | "leaving" | "gone";

/** Keeps a panel up for a while after it has nothing more to show. */
function usePanelLife(wanted: boolean): PanelLife {
  const [life, setLife] = useState<PanelLife>(wanted ? "shown" : "gone");
  const [wasWanted, setWasWanted] = useState(wanted);
  if (wanted !== wasWanted) {
    setWasWanted(wanted);
    if (wanted) setLife("shown");
  }
  useEffect(() => {
    if (wanted) return;
    const leave = setTimeout(() => setLife((l) => (l === "gone" ? l : "leaving")), PANEL_LINGER_MS);
    const gone = setTimeout(() => setLife("gone"), PANEL_GONE_MS);
    return () => {
      clearTimeout(leave);
      clearTimeout(gone);
    };
  }, [wanted]);
  return life;
}

function RetryLine({ retry }: { retry: RetryState }) {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, [retry]);
  const waiting = retrySecondsLeft(retry, now);
  return (
    <div className="agent-status retrying preview-panel__retry" title={retry.detail || retry.error}>
      <span className="preview-panel__retry-agent">PLANNER</span>
      <span className="agent-status-error">{retryErrorText(retry, true)}</span>
      <span>
        Attempt {retry.attempt}/{retry.maxRetries}
      </span>
      {waiting > 0 && <span>({waiting}s)</span>}
    </div>
  );
}

const sameParagraphs = (a: { paragraphs: string[] }, b: { paragraphs: string[] }) =>
  a.paragraphs.length === b.paragraphs.length &&
  a.paragraphs.every((p, i) => p === b.paragraphs[i]);

// Each block is a box of its own, so that a frame lays out the open block beside a few closed
// ones instead of every paragraph. The boxes have no style: margins collapse through them as
// between the paragraphs themselves.
const ParagraphBlock = memo(function ParagraphBlock({ paragraphs }: { paragraphs: string[] }) {
  return (
    <div className="preview-block">
      {paragraphs.map((p, i) => (
        <InertMarkdown key={i} text={p} />
      ))}
    </div>
  );
}, sameParagraphs);

const ParagraphShelf = memo(function ParagraphShelf({ paragraphs }: { paragraphs: string[] }) {
  return (
    <div className="preview-block">
      {runsOf(paragraphs, PARAGRAPH_BLOCK).map((run, i) => (
        <ParagraphBlock key={i} paragraphs={run} />
      ))}
    </div>
  );
}, sameParagraphs);

function Paragraphs({ paragraphs: all, fadeTail }: { paragraphs: string[]; fadeTail: boolean }) {
  const paragraphs = fadeTail ? all.slice(0, -1) : all;
  const tail = fadeTail ? all[all.length - 1] : undefined;
  return (
    <>
      {runsOf(paragraphs, PARAGRAPH_BLOCK * PARAGRAPH_BLOCK).map((run, i) => (
        <ParagraphShelf key={i} paragraphs={run} />
      ))}
      {tail !== undefined && <FadingInertMarkdown key={`tail-${paragraphs.length}`} text={tail} />}
    </>
  );
}

/** One part of the text; a finished part is the same object from split to split. */
const PreviewPart = memo(function PreviewPart({
  part,
  streaming,
}: {
  part: TextPart;
  streaming: boolean;
}) {
  if (part.kind === "plain") {
    return (
      <div className="preview-block">
        <Paragraphs paragraphs={part.paragraphs} fadeTail={streaming} />
      </div>
    );
  }
  return (
    <Section title={part.title} expanded={part.expanded} unfinished={streaming && part.unfinished}>
      <Paragraphs paragraphs={part.paragraphs} fadeTail={streaming} />
    </Section>
  );
});

const samePartRun = (
  a: { parts: TextPart[]; streaming: boolean },
  b: { parts: TextPart[]; streaming: boolean },
) =>
  a.streaming === b.streaming &&
  a.parts.length === b.parts.length &&
  a.parts.every((p, i) => p === b.parts[i]);

/** A block of parts; only the last block's last part may be streaming. */
const PartBlock = memo(function PartBlock({
  parts,
  streaming,
}: {
  parts: TextPart[];
  streaming: boolean;
}) {
  return (
    <div className="preview-block">
      {parts.map((part, i) => (
        <PreviewPart key={i} part={part} streaming={streaming && i === parts.length - 1} />
      ))}
    </div>
  );
}, samePartRun);

/**
 * The preview's Markdown as the chat draws a text block, with finished parts and paragraphs in
 * nested blocks: a panel draws every frame, so its cost must not grow with the answer.
 */
export const PreviewMarkdown = memo(function PreviewMarkdown({
  text,
  streaming,
}: {
  text: string;
  streaming: boolean;
}) {
  // The previous split lets a growing text resume at its last paragraph break.
  const [splitter] = useState(() => new TextSplitter());
  const parts = useMemo(() => splitter.split(text), [splitter, text]);
  const runs = runsOf(parts, PARAGRAPH_BLOCK);
  return (
    <div className="text-block">
      {runs.map((run, i) => (
        <PartBlock key={i} parts={run} streaming={streaming && i === runs.length - 1} />
      ))}
    </div>
  );
});

function PreviewPanel({ agent, life }: { agent: "planner" | "research"; life: PanelLife }) {
  const preview = useDevStore((s) =>
    Object.hasOwn(s.agents, agent) ? s.agents[agent] : undefined,
  );
  const isPlanner = agent === "planner";
  const run = useDevStore((s) => (isPlanner ? s.plannerRun : null));
  const error = useDevStore((s) => (isPlanner ? s.plannerError : null));
  const retry = useDevStore((s) => (isPlanner ? s.plannerRetry : null));
  const stage = useDevStore((s) => (isPlanner ? s.uxStage : null));
  const projectId = useProjectStore((s) => s.selectedProjectId);
  const active = Boolean(preview?.activeType);
  const text = previewText(preview);
  const body = useRef<HTMLDivElement>(null);
  const pinned = useRef(true);
  // Follows new content unless the reader scrolled up.
  useEffect(() => {
    const el = body.current;
    if (el && pinned.current) el.scrollTop = el.scrollHeight;
  }, [text]);
  const onScroll = () => {
    const el = body.current;
    if (el) pinned.current = el.scrollHeight - el.scrollTop - el.clientHeight < 24;
  };
  return (
    <section
      className={`preview-panel is-${agent}${life === "leaving" ? " is-leaving" : ""}`}
      data-testid={`preview-panel-${agent}`}
      data-active={active}
    >
      <header className="preview-panel__head">
        <span className="preview-panel__label">{isPlanner ? "Planner" : "Research"}</span>
        {isPlanner && active && stage && (
          <span className="preview-panel__stage" title={`Pass ${stage.stage} of ${stage.total}`}>
            {stage.label} · {stage.stage}/{stage.total}
          </span>
        )}
        {preview?.toolActivity && (
          <span className="preview-panel__tool">{preview.toolActivity}</span>
        )}
        <span className="preview-panel__controls">
          {isPlanner && active && run?.cancelable && (
            <button
              type="button"
              className="preview-panel__button"
              title="Cancel planning"
              onClick={sendCancelPlanner}
            >
              Cancel
            </button>
          )}
          {isPlanner && error !== null && (
            <>
              <span className="preview-panel__failed" title={error}>
                Planning failed
              </span>
              <button
                type="button"
                className="preview-panel__button"
                title="Retry planning"
                onClick={() => {
                  if (projectId) sendRetryPlanner(projectId);
                }}
              >
                Retry
              </button>
              <button
                type="button"
                className="icon-button preview-panel__dismiss"
                title="Dismiss"
                aria-label="Dismiss"
                onClick={() => useDevStore.getState().setPlannerError(null)}
              >
                ×
              </button>
            </>
          )}
        </span>
      </header>
      {isPlanner && retry && error === null && <RetryLine retry={retry} />}
      <div
        className="preview-panel__body"
        ref={body}
        onScroll={onScroll}
        // Focusable so that the keyboard can scroll a long preview.
        tabIndex={0}
        role="region"
        aria-label={isPlanner ? "Planner preview" : "Research preview"}
      >
        {text === "" ? (
          <div className="preview-panel__thinking">Thinking…</div>
        ) : (
          <PreviewMarkdown text={text} streaming={active} />
        )}
      </div>
    </section>
  );
}

/** The preview panels, sharing one resizable area at the bottom of the sidebar. */
export function PreviewPanels() {
  const plannerWanted = useDevStore(
    (s) => Boolean(s.agents.planner?.activeType) || s.plannerError !== null,
  );
  const researchWanted = useDevStore((s) => Boolean(s.agents.research?.activeType));
  const planner = usePanelLife(plannerWanted);
  const research = usePanelLife(researchWanted);
  const [percent, setPercent] = useState(40);
  const area = useRef<HTMLDivElement>(null);
  if (planner === "gone" && research === "gone") return null;

  const startResize = (event: ReactPointerEvent<HTMLDivElement>) => {
    const sidebar = area.current?.parentElement;
    if (!sidebar) return;
    event.preventDefault();
    const startY = event.clientY;
    const start = percent;
    const height = sidebar.getBoundingClientRect().height;
    const move = (e: PointerEvent) => setPercent(draggedPercent(start, e.clientY - startY, height));
    const up = () => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
  };

  return (
    <div className="preview-panels" ref={area} style={{ height: `${percent}%` }}>
      <div
        className="preview-panels__handle"
        role="separator"
        aria-orientation="horizontal"
        aria-label="Resize previews"
        onPointerDown={startResize}
      />
      {planner !== "gone" && <PreviewPanel agent="planner" life={planner} />}
      {research !== "gone" && <PreviewPanel agent="research" life={research} />}
    </div>
  );
}
