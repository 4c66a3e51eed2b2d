// The "AI Usage" settings category: the open project's spend and agent time, and the
// account's latest usage events grouped by day.
import { useEffect, useState } from "react";
import { useAuthStore } from "../authStore";
import { accountApi, api } from "../api";
import { useProjectStore } from "../projectStore";
import { useUsageStore, type UsageEvent } from "../usageStore";
import { modelUsageName } from "./modelCatalog";
import {
  agentLabel,
  barPercent,
  formatCents,
  formatDuration,
  formatTokens,
  groupByDay,
} from "./usageFormat";
import "./modelSettings.css";

const RECENT_SHOWN = 10;

type Load<T> = { state: "loading" } | { state: "failed" } | { state: "ready"; data: T };

interface Spend {
  total: number;
  calls: number;
  byAgent: { agent: string; amount: number }[];
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === "object" && !Array.isArray(value);
}

const num = (value: unknown) => (typeof value === "number" && Number.isFinite(value) ? value : 0);

function toSpend(answer: unknown, totalKey: string, partKey: string): Spend {
  const record = isRecord(answer) ? answer : {};
  const list = Array.isArray(record.by_agent) ? record.by_agent.filter(isRecord) : [];
  return {
    total: num(record[totalKey]),
    calls: num(record.calls),
    byAgent: list.map((entry) => ({
      agent: typeof entry.agent === "string" ? entry.agent : "",
      amount: num(entry[partKey]),
    })),
  };
}

/** Loads once per project; a failure is kept apart from an empty answer. */
function useProjectFigures(
  projectId: string | null,
  fetch: (id: string) => Promise<unknown>,
  read: (answer: unknown) => Spend,
): Load<Spend> {
  const [load, setLoad] = useState<{ projectId: string | null; value: Load<Spend> }>({
    projectId: null,
    value: { state: "loading" },
  });
  useEffect(() => {
    if (!projectId) return;
    let live = true;
    fetch(projectId).then(
      (answer) => {
        if (live) setLoad({ projectId, value: { state: "ready", data: read(answer) } });
      },
      () => {
        if (live) setLoad({ projectId, value: { state: "failed" } });
      },
    );
    return () => {
      live = false;
    };
  }, [projectId, fetch, read]);
  return load.projectId === projectId ? load.value : { state: "loading" };
}

const readSpend = (answer: unknown) => toSpend(answer, "total_cents", "cents");
const readRuntime = (answer: unknown) => toSpend(answer, "total_ms", "ms");

function Skeleton() {
  return (
    <div className="usage-skeleton" aria-busy="true">
      <span />
      <span />
      <span />
    </div>
  );
}

function Bars({ figures, format }: { figures: Spend; format: (n: number) => string }) {
  return (
    <ul className="usage-bars">
      {figures.byAgent.map((entry) => (
        <li key={entry.agent} className="usage-bar">
          <span className="usage-bar__agent">{agentLabel(entry.agent)}</span>
          <span className="usage-bar__track">
            <span
              className="usage-bar__fill"
              style={{ width: `${barPercent(entry.amount, figures.total)}%` }}
            />
          </span>
          <span className="usage-bar__value">{format(entry.amount)}</span>
        </li>
      ))}
    </ul>
  );
}

function ProjectSpend({ projectId, name }: { projectId: string; name: string }) {
  const spend = useProjectFigures(projectId, api.getProjectUsage, readSpend);
  if (spend.state === "loading") return <Skeleton />;
  if (spend.state === "failed") {
    return (
      <p className="keys-message is-error" role="alert">
        Could not load this project&apos;s spend.
      </p>
    );
  }
  const { data } = spend;
  return (
    <>
      <div className="usage-total">{formatCents(data.total)}</div>
      <div className="usage-caption">
        {name} · {data.calls} {data.calls === 1 ? "call" : "calls"}
      </div>
      {data.calls === 0 ? (
        <p className="keys-muted">No agent runs on this project yet.</p>
      ) : (
        <Bars figures={data} format={formatCents} />
      )}
      <p className="keys-hint">
        Raw API cost for this project. Your plan is billed account-wide (above).
      </p>
    </>
  );
}

function ProjectRuntime({ projectId }: { projectId: string }) {
  const runtime = useProjectFigures(projectId, api.getProjectRuntime, readRuntime);
  if (runtime.state === "loading") return <Skeleton />;
  if (runtime.state === "failed") {
    return (
      <p className="keys-message is-error" role="alert">
        Could not load this project&apos;s agent runtime.
      </p>
    );
  }
  const { data } = runtime;
  return (
    <>
      <div className="usage-total">{data.total > 0 ? formatDuration(data.total) : "0s"}</div>
      <div className="usage-caption">total agent work time on this project</div>
      {data.byAgent.length === 0 ? (
        <p className="keys-muted">No agent runs on this project yet.</p>
      ) : (
        <Bars figures={data} format={formatDuration} />
      )}
    </>
  );
}

function eventDate(event: UsageEvent): Date {
  return new Date(typeof event.occurred_at === "string" ? event.occurred_at : 0);
}

function RecentUsage() {
  const events = useUsageStore((s) => s.events);
  if (events.length === 0) {
    return (
      <div className="usage-empty">
        <strong>No recorded usage yet</strong>
        <span>Start chatting with an agent to see your usage history here.</span>
      </div>
    );
  }
  const groups = groupByDay(events.slice(0, RECENT_SHOWN), eventDate, new Date());
  return (
    <div className="usage-events">
      {groups.map((group, index) => (
        <div key={`${group.label}:${index}`} className="usage-day">
          <div className="usage-day__label">{group.label}</div>
          <ul>
            {group.items.map((event) => {
              const model = typeof event.model === "string" ? event.model : "";
              return (
                <li key={event.id} className="usage-event" data-event-id={event.id}>
                  <span className="usage-event__time">
                    {eventDate(event).toLocaleTimeString(undefined, {
                      hour: "2-digit",
                      minute: "2-digit",
                    })}
                  </span>
                  <span className="usage-event__agent">
                    {agentLabel(typeof event.agent === "string" ? event.agent : "")}
                  </span>
                  <span className="usage-event__model" title={model}>
                    {modelUsageName(model)}
                  </span>
                  <span className="usage-event__tokens">
                    {formatTokens(num(event.input_tokens))} →{" "}
                    {formatTokens(num(event.output_tokens))}
                  </span>
                  <span className="usage-event__cost">
                    {formatCents(num(event.marked_up_cost_cents))}
                  </span>
                </li>
              );
            })}
          </ul>
        </div>
      ))}
    </div>
  );
}

export function UsageSection() {
  const signedIn = useAuthStore((s) => s.user !== null);
  const projectId = useProjectStore((s) => s.selectedProjectId);
  const projectName = useProjectStore(
    (s) => s.projectList.find((p) => p.id === s.selectedProjectId)?.name,
  );

  useEffect(() => {
    if (!signedIn) return;
    const before = new Set(useUsageStore.getState().events.map((e) => e.id));
    accountApi.getUsage().then(
      (answer) => {
        if (!Array.isArray(answer.events)) return;
        const listed = answer.events.filter(
          (e): e is UsageEvent => isRecord(e) && typeof e.id === "string",
        );
        // Events pushed while the list was on its way are newer than it: they stay on top.
        const arrived = useUsageStore.getState().events.filter((e) => !before.has(e.id));
        useUsageStore.getState().setEvents([...arrived, ...listed]);
      },
      () => undefined,
    );
  }, [signedIn]);

  if (!signedIn) return <p className="keys-muted">Sign in to manage your settings</p>;
  return (
    <div className="model-settings usage-section">
      <section className="model-settings__group">
        <h3 className="model-settings__title">This Project&apos;s Spend</h3>
        {projectId ? (
          <ProjectSpend projectId={projectId} name={projectName ?? "this project"} />
        ) : (
          <p className="keys-muted">Open a project to see its spend.</p>
        )}
      </section>
      <section className="model-settings__group">
        <h3 className="model-settings__title">Agent Runtime</h3>
        {projectId ? (
          <ProjectRuntime projectId={projectId} />
        ) : (
          <p className="keys-muted">Open a project to see its agent runtime.</p>
        )}
      </section>
      <section className="model-settings__group">
        <h3 className="model-settings__title">Recent AI Usage</h3>
        <RecentUsage />
      </section>
    </div>
  );
}
