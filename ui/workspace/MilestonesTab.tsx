// The Milestones tab of the right sidebar: the plan as milestones and steps, the
// phase timeline, and the view-mode dropdown beside the tab's label.
import {
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type CSSProperties,
  type ReactNode,
} from "react";
import { InlineMarkdown } from "../conversation/Markdown";
import { sendTickTestingItem, sendUiState } from "../engine/outbound";
import { Icon, type IconName } from "../shell/icons";
import { useDevStore } from "./devStore";
import {
  entranceDelay,
  exitSchedule,
  hasUnchecked,
  isComplete,
  ITEM_HOVER,
  ITEM_TAG,
  itemState,
  milestoneGroups,
  phaseRows,
  planComplete,
  testingCounts,
  testsOfStep,
  tickDone,
  typedStep,
  VIEW_LABELS,
  type MilestoneGroup,
} from "./lifecycleModel";
import {
  useLifecycleStore,
  type MilestonesViewMode,
  type Step,
  type TestingStep,
} from "./lifecycleStore";
import { DevStream } from "./dev/DevStream";
import { SubagentStreamView } from "./dev/SubagentViews";
import { useSubagentStore } from "./subagentStore";
import "./lifecycle.css";

// ---- Typing of new steps, all on one ticker ----

const TYPING_REFRESH_MS = 60;
const tickerListeners = new Set<(now: number) => void>();
let tickerTimer: ReturnType<typeof setInterval> | null = null;

function onTypingTick(listener: (now: number) => void): () => void {
  tickerListeners.add(listener);
  tickerTimer ??= setInterval(() => {
    const now = performance.now();
    for (const each of [...tickerListeners]) each(now);
  }, TYPING_REFRESH_MS);
  return () => {
    tickerListeners.delete(listener);
    if (tickerListeners.size === 0 && tickerTimer !== null) {
      clearInterval(tickerTimer);
      tickerTimer = null;
    }
  };
}

/** The part of `text` typed so far; all of it when not `active`. */
function useTyped(text: string, speed: number, active: boolean, onDone: () => void): string {
  const [shown, setShown] = useState(0);
  const doneRef = useRef(onDone);
  useEffect(() => {
    doneRef.current = onDone;
  });
  useEffect(() => {
    if (!active) return;
    let count = 0;
    let last = performance.now();
    let finished = false;
    const stop = onTypingTick((now) => {
      while (count < text.length && now - last >= speed) {
        count = typedStep(count, text.length);
        last += speed;
      }
      setShown(count);
      if (count >= text.length && !finished) {
        finished = true;
        doneRef.current();
      }
    });
    return stop;
  }, [active, text, speed]);
  return active ? text.slice(0, shown) : text;
}

function TypedStepText({ step, typing }: { step: Step; typing: boolean }) {
  const markStatic = useLifecycleStore((s) => s.markStepStatic);
  const [titleDone, setTitleDone] = useState(!typing);
  const brief = step.brief ?? "";
  const title = useTyped(step.title, 25, typing, () => {
    setTitleDone(true);
    if (brief === "") markStatic(step.id);
  });
  const briefShown = useTyped(brief, 15, typing && titleDone && brief !== "", () =>
    markStatic(step.id),
  );
  return (
    <>
      <div className="step-item__title">
        <InlineMarkdown text={title} linkClass="lc-link" />
      </div>
      {brief !== "" && (!typing || titleDone) && (
        <div className="step-item__brief">
          <InlineMarkdown text={typing ? briefShown : brief} linkClass="lc-link" />
        </div>
      )}
    </>
  );
}

// ---- Rings ----

export function ProgressRing({
  progress,
  label,
  small = false,
  shimmer = false,
}: {
  progress: number;
  label: number;
  small?: boolean;
  shimmer?: boolean;
}) {
  const size = small ? 28 : 36;
  const radius = small ? 11 : 14;
  const stroke = small ? 2 : 2.5;
  const c = size / 2;
  const circumference = 2 * Math.PI * radius;
  const complete = progress >= 1;
  return (
    <svg
      className={`progress-ring${complete ? " is-complete" : ""}`}
      width={size}
      height={size}
      viewBox={`0 0 ${size} ${size}`}
      data-progress={progress}
      aria-hidden="true"
    >
      {complete ? (
        <>
          <circle cx={c} cy={c} r={small ? 10 : 13} className="progress-ring__disc" />
          <path
            d={small ? "M9.5 14.5l3 3 6-6" : "M12.5 18.5l3.5 3.5 7.5-7.5"}
            className="progress-ring__check"
          />
        </>
      ) : (
        <>
          <circle cx={c} cy={c} r={radius} strokeWidth={stroke} className="progress-ring__track" />
          {progress > 0 && (
            <circle
              cx={c}
              cy={c}
              r={radius}
              strokeWidth={stroke}
              className="progress-ring__fill"
              strokeDasharray={`${progress * circumference} ${circumference}`}
              transform={`rotate(-90 ${c} ${c})`}
            />
          )}
          {shimmer && (
            <circle
              cx={c}
              cy={c}
              r={radius}
              strokeWidth={stroke}
              className="progress-ring__shimmer"
              strokeDasharray={`${circumference * 0.2} ${circumference}`}
            />
          )}
          <text x={c} y={c} className="progress-ring__number" dy="0.35em" textAnchor="middle">
            {label}
          </text>
        </>
      )}
    </svg>
  );
}

// ---- Testing blocks ----

function ChecklistRow({ test, index }: { test: TestingStep; index: number }) {
  const item = test.checklist[index];
  if (!item) return null;
  const state = itemState(item);
  const done = tickDone(state);
  const tick = () => {
    if (done === null) return;
    sendTickTestingItem(test.milestone, test.step_number, test.test_number, item.index, done);
  };
  const tag = ITEM_TAG[state];
  // The row takes clicks anywhere on it; the keyboard reaches its text, so the list keeps
  // plain list items.
  return (
    <li
      className={`checklist-item is-${state}`}
      data-state={state}
      title={ITEM_HOVER[state]}
      onClick={tick}
    >
      <span className="checklist-item__box" aria-hidden="true">
        {item.checked && <Icon name="check" size={10} />}
        {state === "user_needed" && <Icon name="eye" size={10} />}
      </span>
      <span
        className="checklist-item__text"
        role={done === null ? undefined : "button"}
        tabIndex={done === null ? undefined : 0}
        onKeyDown={(event) => {
          if (event.key === "Enter" || event.key === " ") {
            event.preventDefault();
            event.currentTarget.click();
          }
        }}
      >
        {item.text}
      </span>
      {tag && <span className="checklist-item__tag">{tag}</span>}
    </li>
  );
}

function TestingBlock({ tests, initiallyOpen }: { tests: TestingStep[]; initiallyOpen: boolean }) {
  const [open, setOpen] = useState(initiallyOpen);
  const counts = testingCounts(tests);
  return (
    <div className={`testing-block${open ? " is-open" : ""}`} data-testid="testing-block">
      <button
        type="button"
        className="testing-block__head"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
      >
        <Icon name={open ? "chevron-down" : "chevron-right"} size={12} />
        <span>Testing</span>
        {counts.forYou > 0 && (
          <span className="testing-block__for-you" title="Items only you can verify">
            {counts.forYou} for you
          </span>
        )}
        {counts.total > 0 && (
          <span className="testing-block__count">
            {counts.checked}/{counts.total}
          </span>
        )}
      </button>
      {open && (
        <div className="testing-block__body">
          {tests.map((test) => (
            <div key={test.id} className="testing-step">
              <ProgressRing progress={test.progress} label={test.test_number} small />
              <div className="testing-step__text">
                <div className="testing-step__title">
                  <InlineMarkdown text={test.title} linkClass="lc-link" />
                </div>
                {test.brief && (
                  <div className="testing-step__brief">
                    <InlineMarkdown text={test.brief} linkClass="lc-link" />
                  </div>
                )}
                {test.checklist.length > 0 && (
                  <ul className="testing-checklist" data-testid="testing-checklist">
                    {test.checklist.map((_, i) => (
                      <ChecklistRow key={i} test={test} index={i} />
                    ))}
                  </ul>
                )}
              </div>
            </div>
          ))}
        </div>
      )}
    </div>
  );
}

// ---- Steps tab ----

function StepItem({
  step,
  last,
  delay,
  withTesting,
  exiting,
}: {
  step: Step;
  last: boolean;
  delay: number;
  withTesting: boolean;
  exiting?: boolean;
}) {
  const isNew = useLifecycleStore((s) => withTesting && s.newStepIds.has(step.id));
  const currentMilestone = useLifecycleStore((s) => s.currentMilestone);
  const allTests = useLifecycleStore((s) => s.testingSteps);
  const devRunning = useDevStore((s) => s.devAgentRunning);
  const tests = withTesting ? testsOfStep(allTests, step.milestone, step.step_number) : [];
  const complete = isComplete(step);
  return (
    <div
      className={`step-item is-${step.status}${complete ? " is-complete" : ""}${isNew ? " is-new" : ""}${exiting ? " is-exiting" : ""}`}
      data-testid="step-item"
      data-step={`${step.milestone}.${step.step_number}`}
      style={{ animationDelay: `${delay}ms` }}
    >
      <div className="step-item__rail">
        <ProgressRing
          progress={step.progress}
          label={step.step_number}
          shimmer={step.status === "active" && !complete && devRunning}
        />
        {!last && <div className={`step-item__line${complete ? " is-complete" : ""}`} />}
      </div>
      <div className="step-item__body">
        <TypedStepText step={step} typing={isNew} />
        {tests.length > 0 && (
          <TestingBlock
            tests={tests}
            initiallyOpen={step.milestone === currentMilestone && hasUnchecked(tests)}
          />
        )}
      </div>
    </div>
  );
}

function GroupHeader({
  group,
  delay,
  credit,
}: {
  group: MilestoneGroup;
  delay: number;
  credit?: string;
}) {
  return (
    <div className="milestone-group__head" style={{ animationDelay: `${delay}ms` }}>
      <span className="milestone-group__name">M{group.milestone}</span>
      <div className="milestone-group__bar">
        <div
          className="milestone-group__fill"
          style={{ width: `${Math.round(group.progress * 100)}%` }}
        />
      </div>
      {credit && <ModelCredit verb={credit} model="Claude" />}
    </div>
  );
}

function EndMarker({
  complete,
  entering = false,
  style,
}: {
  complete: boolean;
  /** New steps came in: the marker enters with them; a plan shown as it is stays still. */
  entering?: boolean;
  style?: CSSProperties;
}) {
  return (
    <div
      className={`lc-end${complete ? " is-complete" : ""}${entering ? " is-entering" : ""}`}
      style={style}
    >
      END
    </div>
  );
}

function ModelCredit({ verb, model }: { verb: string; model: "Gemini" | "Claude" }) {
  return (
    <span className="model-credit">
      {verb} <span className={`model-credit__logo is-${model.toLowerCase()}`} aria-hidden="true" />
      <span className="model-credit__name">{model}</span>
    </span>
  );
}

function PlanGroups({
  steps,
  withTesting,
  credit,
}: {
  steps: Step[];
  withTesting: boolean;
  credit?: string;
}) {
  const newIds = useLifecycleStore((s) => s.newStepIds);
  const groups = milestoneGroups(steps);
  let k = 0;
  return (
    <>
      {groups.map((group, g) => {
        const headDelay = entranceDelay(k++);
        const entering = group.steps.some((s) => newIds.has(s.id));
        return (
          <div
            key={group.milestone}
            className={`milestone-group${group.complete ? " is-complete" : ""}${entering ? " is-entering" : ""}`}
            data-testid="milestone-group"
            data-milestone={group.milestone}
          >
            <GroupHeader group={group} delay={headDelay} credit={g === 0 ? credit : undefined} />
            {group.steps.map((step, i) => (
              <StepItem
                key={step.id}
                step={step}
                last={i === group.steps.length - 1}
                delay={entranceDelay(k++)}
                withTesting={withTesting}
              />
            ))}
          </div>
        );
      })}
      {withTesting && (
        <EndMarker
          complete={planComplete(steps)}
          entering={steps.some((s) => newIds.has(s.id))}
          style={{ animationDelay: `${entranceDelay(k)}ms` }}
        />
      )}
    </>
  );
}

/** The old plan leaving: steps one by one from the bottom, then the groups. */
function RewriteExit() {
  const old = useLifecycleStore((s) => s.stepsBeforeRewrite);
  const finish = useLifecycleStore((s) => s.finishRewriteExit);
  const groups = milestoneGroups(old);
  const order = groups.flatMap((g) => g.steps.map((s) => s.id));
  const [leftSteps, setLeftSteps] = useState<Set<string>>(() => new Set());
  const [leftGroups, setLeftGroups] = useState<Set<number>>(() => new Set());
  const [endLeft, setEndLeft] = useState(false);
  const root = useRef<HTMLDivElement>(null);

  useLayoutEffect(() => {
    // Fixed heights let each step collapse smoothly from where it stands.
    for (const el of root.current?.querySelectorAll<HTMLElement>(".step-item") ?? []) {
      el.style.maxHeight = `${el.offsetHeight}px`;
    }
  }, []);

  useEffect(() => {
    const schedule = exitSchedule(order.length, groups.length);
    const timers: Array<ReturnType<typeof setTimeout>> = [];
    const at = (ms: number, run: () => void) => timers.push(setTimeout(run, ms));
    order.forEach((id, i) =>
      at(schedule.steps[i] ?? 0, () => setLeftSteps((s) => new Set(s).add(id))),
    );
    groups.forEach((g, i) =>
      at(schedule.groups[i] ?? 0, () => setLeftGroups((s) => new Set(s).add(g.milestone))),
    );
    at(schedule.end, () => setEndLeft(true));
    at(schedule.finish, finish);
    // Unmounting (the exit ended elsewhere, or a project switch) must stop every timer.
    return () => timers.forEach(clearTimeout);
    // The schedule belongs to the plan captured when the exit began.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  return (
    <div ref={root} className="steps-tab__exit">
      {groups.map((group) => (
        <div
          key={group.milestone}
          className={`milestone-group${leftGroups.has(group.milestone) ? " is-exiting" : ""}`}
          data-testid="milestone-group"
        >
          <GroupHeader group={group} delay={0} />
          {group.steps.map((step, i) => (
            <StepItem
              key={step.id}
              step={step}
              last={i === group.steps.length - 1}
              delay={0}
              withTesting={false}
              exiting={leftSteps.has(step.id)}
            />
          ))}
        </div>
      ))}
      <div className={endLeft ? "lc-end-wrap is-exiting" : "lc-end-wrap"}>
        <EndMarker complete={planComplete(old)} />
      </div>
    </div>
  );
}

function Skeleton() {
  return (
    <div className="steps-skeleton" data-testid="steps-skeleton" aria-label="Loading plan">
      {[3, 1].map((count, g) => (
        <div key={g} className="steps-skeleton__group">
          <div className="steps-skeleton__head" />
          {Array.from({ length: count }, (_, i) => (
            <div key={i} className="steps-skeleton__step">
              <span className="steps-skeleton__ring" />
              <span className="steps-skeleton__line" />
            </div>
          ))}
        </div>
      ))}
    </div>
  );
}

// Each rewrite gets its own exit, so a new rewrite never inherits the timers of the last.
const exitKeys = new WeakMap<Step[], number>();
let lastExitKey = 0;

function exitKey(old: Step[]): number {
  let key = exitKeys.get(old);
  if (key === undefined) {
    lastExitKey += 1;
    key = lastExitKey;
    exitKeys.set(old, key);
  }
  return key;
}

export function StepsTab() {
  const rewriteState = useLifecycleStore((s) => s.rewriteState);
  const steps = useLifecycleStore((s) => s.steps);
  const old = useLifecycleStore((s) => s.stepsBeforeRewrite);
  let body;
  if (rewriteState === "exiting") body = <RewriteExit key={exitKey(old)} />;
  else if (rewriteState === "loading" && steps.length === 0) body = <Skeleton />;
  else if (steps.length === 0) body = <div className="empty-note">No steps generated yet.</div>;
  else body = <PlanGroups steps={steps} withTesting />;
  return (
    <div className="steps-tab" data-testid="steps-tab" data-rewrite={rewriteState}>
      {body}
    </div>
  );
}

// ---- Lifecycle view ----

function Collapsible({
  title,
  count,
  children,
}: {
  title: string;
  count: number;
  children: ReactNode;
}) {
  const [open, setOpen] = useState(false);
  return (
    <div className={`lc-section${open ? " is-open" : ""}`}>
      <button
        type="button"
        className="lc-section__head"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
      >
        <Icon name={open ? "chevron-down" : "chevron-right"} size={12} />
        <span>{title}</span>
        <span className="lc-section__count">{count}</span>
      </button>
      {open && <div className="lc-section__body">{children}</div>}
    </div>
  );
}

function TestingByStep() {
  const steps = useLifecycleStore((s) => s.steps);
  const milestone = useLifecycleStore((s) => s.currentMilestone);
  const tests = useLifecycleStore((s) => s.testingSteps).filter((t) => t.milestone === milestone);
  if (tests.length === 0) return null;
  const numbers = [...new Set(tests.map((t) => t.step_number))].sort((a, b) => a - b);
  return (
    <Collapsible title="Testing" count={tests.length}>
      {numbers.map((n) => {
        const own = testsOfStep(tests, milestone, n);
        const step = steps.find((s) => s.milestone === milestone && s.step_number === n);
        return (
          <div key={n} className="lc-testing-group">
            <div className="lc-testing-group__head">
              Step {n}
              {step && ` — ${step.title}`}
            </div>
            <TestingBlock tests={own} initiallyOpen={hasUnchecked(own)} />
          </div>
        );
      })}
    </Collapsible>
  );
}

export function LifecycleView() {
  const phase = useLifecycleStore((s) => s.currentPhase);
  const steps = useLifecycleStore((s) => s.steps);
  const rows = phaseRows(phase);
  return (
    <div className="lifecycle-view" data-testid="lifecycle-view">
      {rows.map((row, i) => (
        <div
          key={row.key}
          className={`phase-row is-${row.status}${row.next ? " is-next" : ""}`}
          data-phase={row.key}
          data-status={row.status}
        >
          <div className="phase-row__rail">
            <span className="phase-row__dot">
              {row.status === "done" ? (
                <Icon name="check" size={10} />
              ) : row.status === "active" || row.next ? (
                <span className="phase-row__inner" />
              ) : null}
            </span>
            {i < rows.length - 1 && <span className="phase-row__line" />}
          </div>
          <div className="phase-row__body">
            <div className="phase-row__label">{row.label}</div>
            <div className="phase-row__description">{row.description}</div>
            {row.key === "development" && steps.length > 0 && (
              <Collapsible title="Development steps" count={steps.length}>
                <PlanGroups steps={steps} withTesting={false} credit="Coded by" />
              </Collapsible>
            )}
            {row.key === "testing" && <TestingByStep />}
          </div>
        </div>
      ))}
      <EndMarker complete={planComplete(steps)} />
    </div>
  );
}

// ---- The tab ----

export function MilestonesTabContent() {
  const mode = useLifecycleStore((s) => s.milestonesViewMode);
  if (mode === "dev") return <DevStream />;
  if (mode === "subagent") return <SubagentStreamView />;
  return (
    <div className="milestones-tab">
      <div className="milestones-tab__credit">
        <ModelCredit verb="Planned by" model="Gemini" />
      </div>
      {mode === "lifecycle" ? <LifecycleView /> : <StepsTab />}
    </div>
  );
}

const MODES: Array<{
  mode: MilestonesViewMode;
  icon: IconName;
  label: string;
  description: string;
}> = [
  {
    mode: "milestones",
    icon: "clipboard",
    label: "Project Milestones",
    description: "Step-by-step progress for each milestone",
  },
  {
    mode: "lifecycle",
    icon: "activity",
    label: "Lifecycle",
    description: "Phase timeline for the current step",
  },
  {
    mode: "dev",
    icon: "code",
    label: "Dev",
    description: "Activity stream in the sidebar instead of the dock",
  },
];

const FLYOUT_CLOSE_MS = 180;

function selectMilestonesTab(): void {
  useLifecycleStore.getState().setRightSidebarTab("milestones");
  sendUiState("right_sidebar_tab", "milestones");
}

function SubagentsEntry({ onPicked }: { onPicked: () => void }) {
  const running = useSubagentStore((s) => s.running);
  const [place, setPlace] = useState<{ top: number; right: number } | null>(null);
  const closeTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(
    () => () => {
      if (closeTimer.current !== null) clearTimeout(closeTimer.current);
    },
    [],
  );
  if (running.length === 0) return null;
  const open = (el: HTMLElement) => {
    if (closeTimer.current !== null) clearTimeout(closeTimer.current);
    const rect = el.getBoundingClientRect();
    setPlace({
      top: Math.max(8, Math.min(rect.top - 4, window.innerHeight - 260)),
      right: Math.max(8, window.innerWidth - rect.left + 6),
    });
  };
  const closeSoon = () => {
    closeTimer.current = setTimeout(() => setPlace(null), FLYOUT_CLOSE_MS);
  };
  const keep = () => {
    if (closeTimer.current !== null) clearTimeout(closeTimer.current);
  };
  const pick = (id: string) => {
    const store = useLifecycleStore.getState();
    store.setViewedSubId(id);
    store.setMilestonesViewMode("subagent");
    selectMilestonesTab();
    onPicked();
  };
  return (
    <>
      <button
        type="button"
        role="menuitem"
        className="view-menu__entry"
        onMouseEnter={(e) => open(e.currentTarget)}
        onFocus={(e) => open(e.currentTarget)}
        onMouseLeave={closeSoon}
      >
        <Icon name="cpu" size={14} />
        <span className="view-menu__text">
          <span className="view-menu__label">
            Sub-agents <span className="view-menu__count">{running.length}</span>
          </span>
          <span className="view-menu__description">Hover to watch a running helper live</span>
        </span>
      </button>
      {place && (
        <div
          className="view-menu__flyout"
          style={{ top: place.top, right: place.right }}
          onMouseEnter={keep}
          onMouseLeave={closeSoon}
        >
          {running.map((sub) => (
            <button
              key={sub.id}
              type="button"
              className="view-menu__entry"
              onClick={() => pick(sub.id)}
            >
              <span className="view-menu__text">
                <span className="view-menu__label">{sub.skillLabel || "Helper"}</span>
                <span className="view-menu__description">{sub.lastAction || "Working…"}</span>
              </span>
            </button>
          ))}
        </div>
      )}
    </>
  );
}

/** The tab button of the Milestones tab: its label follows the view mode. */
export function MilestonesTabButton({
  active,
  tabId,
  panelId,
}: {
  active: boolean;
  tabId: string;
  panelId: string;
}) {
  const mode = useLifecycleStore((s) => s.milestonesViewMode);
  const [menuAt, setMenuAt] = useState<{ top: number; left: number } | null>(null);
  const menuOpen = menuAt !== null;
  const root = useRef<HTMLSpanElement>(null);
  useEffect(() => {
    if (!menuOpen) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") setMenuAt(null);
    };
    const onDown = (e: MouseEvent) => {
      const target = e.target as Node;
      if (root.current?.contains(target)) return;
      if (target instanceof Element && target.closest(".view-menu__flyout")) return;
      setMenuAt(null);
    };
    window.addEventListener("keydown", onKey);
    window.addEventListener("mousedown", onDown);
    return () => {
      window.removeEventListener("keydown", onKey);
      window.removeEventListener("mousedown", onDown);
    };
  }, [menuOpen]);
  const pick = (next: MilestonesViewMode) => {
    useLifecycleStore.getState().setMilestonesViewMode(next);
    selectMilestonesTab();
    setMenuAt(null);
  };
  return (
    <span ref={root} className="milestones-tab-button">
      <button
        type="button"
        id={tabId}
        role="tab"
        aria-selected={active}
        aria-controls={panelId}
        className={`sidebar-tab${active ? " is-active" : ""}`}
        data-testid="milestones-tab"
        onClick={selectMilestonesTab}
      >
        {VIEW_LABELS[mode]}
      </button>
      <button
        type="button"
        className="sidebar-tab sidebar-tab__menu"
        title="Change view"
        aria-label="Change view"
        aria-haspopup="menu"
        aria-expanded={menuOpen}
        data-testid="view-mode-menu"
        onClick={(event) => {
          // Placed against the window: the tab strip scrolls sideways and would clip it.
          const rect = event.currentTarget.getBoundingClientRect();
          setMenuAt(
            menuOpen
              ? null
              : {
                  top: rect.bottom + 4,
                  left: Math.max(8, Math.min(rect.left - 120, window.innerWidth - 290)),
                },
          );
        }}
      >
        <Icon name="chevron-down" size={11} className="sidebar-tab__caret" />
      </button>
      {menuAt && (
        <div className="view-menu" role="menu" style={menuAt}>
          {MODES.map((entry) => (
            <button
              key={entry.mode}
              type="button"
              role="menuitem"
              className={`view-menu__entry${entry.mode === mode ? " is-active" : ""}`}
              data-mode={entry.mode}
              onClick={() => pick(entry.mode)}
            >
              <Icon name={entry.icon} size={14} />
              <span className="view-menu__text">
                <span className="view-menu__label">{entry.label}</span>
                <span className="view-menu__description">{entry.description}</span>
              </span>
              {entry.mode === mode && <Icon name="check" size={12} className="view-menu__check" />}
            </button>
          ))}
          <SubagentsEntry onPicked={() => setMenuAt(null)} />
        </div>
      )}
    </span>
  );
}
