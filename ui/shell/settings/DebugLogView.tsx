import { useLayoutEffect, useMemo, useRef, useState } from "react";
import { Icon } from "../icons";
import { useDebugLogStore, type DebugEntry, type DebugLevel } from "../debugLogStore";

type Filter = "all" | DebugLevel;

const FILTERS: ReadonlyArray<{ id: Filter; label: string }> = [
  { id: "all", label: "All" },
  { id: "error", label: "Errors" },
  { id: "warning", label: "Warnings" },
  { id: "console", label: "Console" },
];

const BADGES: Record<DebugLevel, string> = {
  error: "ERROR",
  warning: "WARN",
  info: "INFO",
  console: "CONSOLE",
};

const plural = (count: number, one: string, many: string) => `${count} ${count === 1 ? one : many}`;

const time = (timestamp: number) =>
  new Date(timestamp).toLocaleTimeString([], {
    hour: "2-digit",
    minute: "2-digit",
    second: "2-digit",
  });

export function DebugLogView() {
  const entries = useDebugLogStore((s) => s.entries);
  const [filter, setFilter] = useState<Filter>("all");
  const list = useRef<HTMLDivElement>(null);
  const shown = useMemo(
    () => (filter === "all" ? entries : entries.filter((e) => e.level === filter)),
    [entries, filter],
  );
  const counts = useMemo(() => {
    const count = (level: DebugLevel) => entries.filter((e) => e.level === level).length;
    return { error: count("error"), warning: count("warning"), console: count("console") };
  }, [entries]);
  // Follows the newest entry; at the 500-entry cap the count stays the same while entries move on.
  const lastId = shown.at(-1)?.id;
  useLayoutEffect(() => {
    const element = list.current;
    if (element) element.scrollTop = element.scrollHeight;
  }, [lastId, shown.length]);

  return (
    <div className="debug-log">
      <div className="debug-log__header">
        <h3 className="debug-log__title">Logs</h3>
        <div className="debug-log__counts">
          {counts.error > 0 && (
            <span className="debug-count is-error">{plural(counts.error, "error", "errors")}</span>
          )}
          {counts.warning > 0 && (
            <span className="debug-count is-warning">
              {plural(counts.warning, "warning", "warnings")}
            </span>
          )}
          {counts.console > 0 && (
            <span className="debug-count is-console">{counts.console} console</span>
          )}
        </div>
      </div>
      <div className="debug-log__toolbar">
        <div className="debug-log__filters" role="tablist">
          {FILTERS.map((entry) => (
            <button
              key={entry.id}
              type="button"
              role="tab"
              aria-selected={filter === entry.id}
              className={`debug-filter${filter === entry.id ? " is-current" : ""}`}
              onClick={() => setFilter(entry.id)}
            >
              {entry.label}
            </button>
          ))}
        </div>
        <button
          type="button"
          className="settings-button"
          disabled={entries.length === 0}
          onClick={() => useDebugLogStore.getState().clear()}
        >
          Clear
        </button>
      </div>
      <div className="debug-log__list" ref={list} data-testid="debug-log-list">
        {shown.length === 0 ? (
          <div className="debug-log__empty">
            <Icon name="check" size={18} />
            No logs yet
          </div>
        ) : (
          shown.map((entry) => <DebugRow key={entry.id} entry={entry} />)
        )}
      </div>
    </div>
  );
}

function DebugRow({ entry }: { entry: DebugEntry }) {
  return (
    <div className={`debug-entry is-${entry.level}`} data-level={entry.level}>
      <span className="debug-entry__badge">{BADGES[entry.level]}</span>
      <span className="debug-entry__time">{time(entry.timestamp)}</span>
      <span className="debug-entry__message">{entry.message}</span>
      {entry.context && <span className="debug-entry__context">{entry.context}</span>}
    </div>
  );
}
