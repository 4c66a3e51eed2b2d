// One row per activity-stream event: reasoning, tools, file writes with their
// diffs, commands with live coloured output, background tasks and questions.
import { FileIcon } from "../../shell/FileIcon";
import { memo, useState } from "react";
import type {
  BackgroundEvent,
  CodeEvent,
  QuestionEvent,
  StreamEvent,
  TerminalEvent,
  ToolEvent,
} from "../../conversation/activityStream";
import { useQuestionBatchStore } from "../../conversation/questionBatchStore";
import { ThinkingBlockView } from "../../conversation/ThinkingBlockView";
import { sendCancelCommand } from "../../engine/outbound";
import { Icon } from "../../shell/icons";
import { highlightCode } from "./codeHighlight";
import { DevQuestionForm } from "./DevQuestionForm";
import {
  commandMeter,
  commandTime,
  lineWindow,
  secondsText,
  shortenPath,
  STOP_AFTER_MS,
} from "./devRules";
import { kindLabel } from "./DockPanes";
import { LiveOutput } from "./LiveOutput";
import { useNow } from "./frameHooks";

type Pip = "run" | "edit" | "err" | null;

function pipOf(event: StreamEvent): Pip {
  switch (event.kind) {
    case "code":
      return event.status === "streaming" ? "run" : event.status === "error" ? "err" : "edit";
    case "terminal":
      return event.status === "running" ? "run" : event.status === "error" ? "err" : null;
    case "background":
      return event.status === "running" ? "run" : event.status === "error" ? "err" : null;
    case "tool":
      return (event.status as string) === "error" ? "err" : null;
    default:
      return null;
  }
}

function ToolRow({ event }: { event: ToolEvent & { durationMs?: number } }) {
  const cut = event.label.indexOf(" ");
  const verb = cut < 0 ? event.label : event.label.slice(0, cut);
  const target = cut < 0 ? "" : shortenPath(event.label.slice(cut + 1));
  return (
    <div className="sr-tool">
      <span className={`sr-tool__verb${event.status === "running" ? " is-shimmer" : ""}`}>
        {verb}
      </span>
      <span className="sr-tool__target">{target}</span>
      {event.durationMs !== undefined && event.durationMs > 900 && (
        <span className="sr-time">{secondsText(event.durationMs)}</span>
      )}
    </div>
  );
}

interface HunkLine {
  type: string;
  text: string;
}
interface Hunk {
  old_start: number;
  new_start: number;
  lines: HunkLine[];
}

function hunksOf(value: unknown): Hunk[] {
  if (!Array.isArray(value)) return [];
  return value.flatMap((raw: unknown) => {
    if (raw === null || typeof raw !== "object") return [];
    const h = raw as Record<string, unknown>;
    const lines = Array.isArray(h.lines)
      ? h.lines.map((l: unknown) => {
          const r = (l !== null && typeof l === "object" ? l : {}) as Record<string, unknown>;
          return { type: String(r.type ?? " "), text: String(r.text ?? "") };
        })
      : [];
    return [{ old_start: Number(h.old_start) || 1, new_start: Number(h.new_start) || 1, lines }];
  });
}

interface DiffRow {
  number: number | null;
  sign: string;
  text: string;
  kind: "add" | "del" | "ctx" | "gap";
}

/** Diff rows with their numbers and the skipped-lines dividers between hunks. */
export function diffRows(hunks: Hunk[]): DiffRow[] {
  const rows: DiffRow[] = [];
  let oldEnd = 0;
  hunks.forEach((hunk, index) => {
    if (index > 0) {
      const skipped = hunk.old_start - oldEnd;
      if (skipped > 0) {
        rows.push({
          number: null,
          sign: "",
          text: `${skipped} unchanged ${skipped === 1 ? "line" : "lines"}`,
          kind: "gap",
        });
      }
    }
    let oldLine = hunk.old_start;
    let newLine = hunk.new_start;
    for (const line of hunk.lines) {
      if (line.type === "+")
        rows.push({ number: newLine++, sign: "+", text: line.text, kind: "add" });
      else if (line.type === "-")
        rows.push({ number: oldLine++, sign: "−", text: line.text, kind: "del" });
      else {
        rows.push({ number: newLine++, sign: " ", text: line.text, kind: "ctx" });
        oldLine += 1;
      }
    }
    oldEnd = oldLine;
  });
  return rows;
}

function indentUnit(text: string): number {
  const widths = text
    .split("\n")
    .map((l) => /^( +)\S/.exec(l)?.[1]?.length ?? 0)
    .filter((w) => w > 0);
  return widths.length === 0 ? 2 : Math.min(...widths, 4);
}

/** A line's text, highlighted once for as long as it stays the same. */
const LineText = memo(function LineText({ text, path }: { text: string; path: string }) {
  return <span className="sr-diff__text">{highlightCode(text, path)}</span>;
});

/** One line: a growing file re-renders only its new lines, and its end only the styling. */
const CodeLine = memo(function CodeLine({
  number,
  sign,
  text,
  kind,
  path,
}: DiffRow & { path: string }) {
  return (
    <div className={`sr-diff__line is-${kind}`}>
      <span className="sr-diff__number">{number}</span>
      <span className="sr-diff__sign">{sign}</span>
      <LineText text={text} path={path} />
    </div>
  );
});

// Without hunks a file body can be thousands of lines; only those in view are drawn, between
// spacers, at a fixed line height (see .sr-code__body).
const LINE_PX = 18;
const BODY_PX = 320;
const OVERSCAN = 40;
const WINDOWED_FROM = 200;

const CodeBody = memo(function CodeBody({ event }: { event: CodeEvent }) {
  const [scrollTop, setScrollTop] = useState(0);
  const hunks = hunksOf(event.hunks);
  const streaming = event.status === "streaming";
  const rows: DiffRow[] =
    hunks.length > 0
      ? diffRows(hunks)
      : event.content
          .replace(/\n$/, "")
          .split("\n")
          .map((text, i) => ({ number: i + 1, sign: "", text, kind: streaming ? "add" : "ctx" }));
  const widest = Math.max(2, ...rows.map((r) => String(r.number ?? "").length));
  const unit = indentUnit(rows.map((r) => r.text).join("\n"));
  const windowed = hunks.length === 0 && rows.length > WINDOWED_FROM;
  const { first, last } = windowed
    ? lineWindow(rows.length, scrollTop, BODY_PX, LINE_PX, OVERSCAN)
    : { first: 0, last: rows.length };
  return (
    <div
      className={`sr-code__body${windowed ? " is-windowed" : ""}`}
      style={{ ["--gutter" as string]: `${widest}ch`, ["--indent" as string]: `${unit}ch` }}
      onScroll={windowed ? (e) => setScrollTop(e.currentTarget.scrollTop) : undefined}
    >
      {first > 0 && <div style={{ height: first * LINE_PX }} />}
      {rows.slice(first, last).map((row, offset) =>
        row.kind === "gap" ? (
          <div key={first + offset} className="sr-diff__gap">
            {row.text}
          </div>
        ) : (
          <CodeLine
            key={first + offset}
            number={row.number}
            sign={row.sign}
            text={row.text}
            kind={row.kind}
            path={event.filePath}
          />
        ),
      )}
      {last < rows.length && <div style={{ height: (rows.length - last) * LINE_PX }} />}
      {streaming && <span className="sr-caret" />}
    </div>
  );
});

function CodeRow({ event }: { event: CodeEvent }) {
  const [open, setOpen] = useState(true);
  if (event.status === "streaming" && (event.writing || event.content === "")) {
    return (
      <div className="sr-tool">
        <span className="sr-tool__verb is-shimmer">Editing</span>
        <span className="sr-tool__target">{shortenPath(event.filePath)}</span>
      </div>
    );
  }
  return (
    <div className="sr-code">
      <button
        type="button"
        className="sr-code__head"
        aria-expanded={open}
        onClick={() => setOpen(!open)}
      >
        <Icon name={open ? "chevron-down" : "chevron-right"} size={12} />
        <FileIcon name={event.filePath} size={12} />
        <span className="sr-code__path" title={event.filePath}>
          {shortenPath(event.filePath, 30)}
        </span>
        {(event.added ?? 0) > 0 && <span className="sr-code__added">+{event.added}</span>}
        {(event.removed ?? 0) > 0 && <span className="sr-code__removed">−{event.removed}</span>}
      </button>
      {open && <CodeBody event={event} />}
    </div>
  );
}

/** A command row's output box shows a few lines; it keeps about 200 for scrolling back. */
const ROW_OUTPUT_KEEP = 12_000;

function TerminalRow({ event }: { event: TerminalEvent }) {
  const running = event.status === "running";
  const now = useNow(running);
  const elapsed = Math.max(0, now - event.createdAt);
  const backgrounded = event.backgrounded === true;
  const meter = commandMeter(elapsed, running, event.timeoutS, backgrounded);
  const canStop = running && (backgrounded || elapsed >= STOP_AFTER_MS);
  return (
    <div className="sr-term" data-status={event.status}>
      <div className="sr-term__head">
        <span className="sr-term__prompt">$</span>
        <span className="sr-term__command">{event.command}</span>
        {backgrounded && <span className="dev-chip">background</span>}
        {event.killed && <span className="dev-chip dev-chip--muted">stopped</span>}
        <span className="sr-time">
          {commandTime(elapsed, running, event.timeoutS, backgrounded, event.durationMs)}
        </span>
        {canStop && (
          <button
            type="button"
            className="dev-icon-button"
            title={backgrounded ? "Stop this background process" : "Cancel this command"}
            aria-label={backgrounded ? "Stop this background process" : "Cancel this command"}
            onClick={() => sendCancelCommand(event.id)}
          >
            <Icon name="stop" size={10} />
          </button>
        )}
      </div>
      {meter !== null && (
        <div className="sr-term__meter">
          <span style={{ width: `${meter * 100}%` }} />
        </div>
      )}
      {event.output !== "" && (
        <LiveOutput
          className="sr-term__output"
          output={event.output}
          total={event.outputLength}
          follow={running}
          outputStyle="colour"
          keep={ROW_OUTPUT_KEEP}
        />
      )}
    </div>
  );
}

function BackgroundRow({ event }: { event: BackgroundEvent }) {
  const [open, setOpen] = useState(false);
  const running = event.status === "running";
  const output = typeof event.output === "string" ? event.output : "";
  return (
    <div className="sr-bg">
      <button
        type="button"
        className="sr-bg__head"
        disabled={running || output === ""}
        onClick={() => setOpen(!open)}
      >
        {running ? (
          <span className="dev-spinner dev-spinner--small" />
        ) : (
          <span className="sr-bg__done">✔</span>
        )}
        <span className="sr-bg__kind">{kindLabel("research")}</span>
        {running && event.mode === "required" && (
          <span className="dev-chip dev-chip--warn">PAUSED</span>
        )}
        <span className="sr-bg__title">{event.title}</span>
      </button>
      {open && <pre className="dev-task__output">{output}</pre>}
    </div>
  );
}

function QuestionRow({ event }: { event: QuestionEvent }) {
  const batch = useQuestionBatchStore((s) => s.devBatches.find((b) => b.batchId === event.batchId));
  if (!batch) return null;
  return <DevQuestionForm batch={batch} variant="stream" />;
}

export const StreamRow = memo(function StreamRow({ event }: { event: StreamEvent }) {
  const pip = pipOf(event);
  let body;
  switch (event.kind) {
    case "reasoning":
      body = (
        <ThinkingBlockView
          block={{
            type: "thinking",
            segments: event.segments,
            live: event.live,
            startedAt: event.startedAt,
            ...(event.durationMs !== undefined ? { durationMs: event.durationMs } : {}),
          }}
        />
      );
      break;
    case "tool":
      body = <ToolRow event={event} />;
      break;
    case "code":
      body = <CodeRow event={event} />;
      break;
    case "terminal":
      body = <TerminalRow event={event} />;
      break;
    case "background":
      body = <BackgroundRow event={event} />;
      break;
    case "question":
      body = <QuestionRow event={event} />;
      break;
  }
  return (
    <div className={`sr-row sr-row--${event.kind}`} data-kind={event.kind} data-id={event.id}>
      <span className={`sr-pip${pip ? ` is-${pip}` : ""}`} />
      <div className="sr-row__body">{body}</div>
    </div>
  );
});
