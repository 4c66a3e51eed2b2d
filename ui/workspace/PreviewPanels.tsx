// Live previews of the planner and the research agent at the bottom of the
// right sidebar, and the developer's context meter under it.
import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import { retryErrorText, retrySecondsLeft } from "../conversation/statusText";
import { RichText } from "../conversation/TextBlockView";
import { sendCancelPlanner, sendRetryPlanner } from "../engine/outbound";
import { useProjectStore } from "../platform/projectStore";
import { usePreferenceStore } from "../shell/preferenceStore";
import { useContextFillStore } from "./contextFillStore";
import { useDevStore, type RetryState } from "./devStore";
import { contextFill } from "./lifecycleModel";
import { draggedPercent, PANEL_GONE_MS, PANEL_LINGER_MS, previewText } from "./previewModel";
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
            {stage.label} · {String(stage.stage)}/{String(stage.total)}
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
          <RichText text={text} streaming={active} />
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

export function ContextMeter() {
  const on = usePreferenceStore((s) => s.showContextMeter);
  const running = useDevStore((s) => s.devAgentRunning);
  const tokens = useContextFillStore((s) => s.devTokens);
  const budget = useContextFillStore((s) => s.devBudget);
  if (!on || !running || budget <= 0 || tokens <= 0) return null;
  const { percent, level } = contextFill(tokens, budget);
  const digits = new Intl.NumberFormat();
  return (
    <div
      className={`context-meter is-${level}`}
      data-testid="context-meter"
      title={`Dev agent context: ${digits.format(tokens)} / ${digits.format(budget)} tokens — compacts at 100%`}
    >
      <span className="context-meter__label">Dev context</span>
      <span className="context-meter__bar">
        <span className="context-meter__fill" style={{ width: `${percent}%` }} />
      </span>
      <span className="context-meter__value">{percent}%</span>
    </div>
  );
}
