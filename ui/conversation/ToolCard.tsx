// A tool call of the chat drawn as a card; settled cards with details expand.
import { useId, useState, type ReactNode } from "react";
import { AlertTriangle, Check, Loader2 } from "lucide-react";
import type { ShimmerStatusBlock } from "./messageModel";
import { openLink } from "./Markdown";
import { stripRunning } from "./toolLabels";
import {
  editSummary,
  foldBashOutput,
  globSummary,
  grepSummary,
  hiddenLinesText,
  hunksOf,
  isExpandable,
  outputText,
  splitToolLabel,
  startsExpanded,
  subItemsOf,
  toolMetaOf,
  type HunkLine,
  type ToolMetaRecord,
} from "./toolCard";

const num = (value: unknown): number =>
  typeof value === "number" && Number.isFinite(value) ? value : 0;
const strings = (value: unknown): string[] =>
  Array.isArray(value) ? value.map((v) => (typeof v === "string" ? v : String(v))) : [];

const URL_IN_TEXT = /https?:\/\/[^\s<>"'`)\]]+/g;

/** Output text with its web addresses as links to the system browser. */
export function LinkedText({ text }: { text: string }) {
  const nodes: ReactNode[] = [];
  let last = 0;
  for (const match of text.matchAll(URL_IN_TEXT)) {
    if (match.index > last) nodes.push(text.slice(last, match.index));
    const url = match[0];
    nodes.push(
      <a
        key={match.index}
        href={url}
        onClick={(event) => {
          event.preventDefault();
          openLink(url);
        }}
      >
        {url}
      </a>,
    );
    last = match.index + url.length;
  }
  if (last < text.length) nodes.push(text.slice(last));
  return <>{nodes}</>;
}

export function HunkLines({ hunks }: { hunks: HunkLine[][] }) {
  return (
    <div className="hunks">
      {hunks.map((hunk, h) => (
        <div key={h} className="hunk">
          {h > 0 && <div className="hunk-sep">···</div>}
          {hunk.map((line, i) => (
            <div key={i} className={`hunk-line hunk-${line.type}`}>
              <span className="hunk-sign" aria-hidden="true">
                {line.type === "add" ? "+" : line.type === "delete" ? "-" : " "}
              </span>
              {line.text}
            </div>
          ))}
        </div>
      ))}
    </div>
  );
}

function Toggle({
  open,
  onToggle,
  openText,
  closedText,
}: {
  open: boolean;
  onToggle: () => void;
  openText: string;
  closedText: string;
}) {
  return (
    <button type="button" className="tool-toggle" aria-expanded={open} onClick={onToggle}>
      {open ? openText : closedText}
    </button>
  );
}

function WriteBody({ meta }: { meta: ToolMetaRecord }) {
  const [open, setOpen] = useState(false);
  const preview = strings(meta.preview);
  const count = num(meta.lineCount);
  return (
    <div>
      <div>
        Wrote {count} {count === 1 ? "line" : "lines"}{" "}
        {preview.length > 0 && (
          <Toggle
            open={open}
            onToggle={() => setOpen((o) => !o)}
            openText="▾ hide"
            closedText="▸ preview"
          />
        )}
      </div>
      {open && (
        <pre className="tool-pre">
          {preview.join("\n")}
          {count > preview.length && `\n... ${count - preview.length} more lines`}
        </pre>
      )}
    </div>
  );
}

function GlobBody({ meta }: { meta: ToolMetaRecord }) {
  const [open, setOpen] = useState(false);
  const files = strings(meta.files);
  const count = typeof meta.count === "number" ? meta.count : files.length;
  const shown = files.slice(0, 50);
  return (
    <div>
      {globSummary(count)}{" "}
      {files.length > 0 && (
        <Toggle
          open={open}
          onToggle={() => setOpen((o) => !o)}
          openText="▾ hide"
          closedText="▸ show"
        />
      )}
      {open && (
        <ul className="tool-files">
          {shown.map((f) => (
            <li key={f}>{f}</li>
          ))}
          {count > shown.length && <li>... and {count - shown.length} more</li>}
        </ul>
      )}
    </div>
  );
}

export function BashOutput({ text }: { text: string }) {
  const fold = foldBashOutput(text);
  if (!fold.folded) {
    return (
      <pre className="tool-pre">
        <LinkedText text={fold.lines.join("\n")} />
      </pre>
    );
  }
  return (
    <pre className="tool-pre">
      <LinkedText text={fold.head.join("\n")} />
      {"\n"}
      <span className="tool-hidden">{hiddenLinesText(fold.hidden)}</span>
      {"\n"}
      <LinkedText text={fold.tail.join("\n")} />
    </pre>
  );
}

function MetaBody({ meta, block }: { meta: ToolMetaRecord; block: ShimmerStatusBlock }) {
  switch (meta.kind) {
    case "edit":
      return (
        <div>
          <div className="tool-summary">{editSummary(num(meta.added), num(meta.removed))}</div>
          <HunkLines hunks={hunksOf(meta.hunks)} />
        </div>
      );
    case "write":
      return <WriteBody meta={meta} />;
    case "read":
      return <div>Read {num(meta.lineCount ?? meta.lines)} lines</div>;
    case "bash": {
      // The result names no command; the settled label carries it ("Ran npm test").
      const command = typeof meta.command === "string" ? meta.command : stripRunning(block.text);
      const stdout = typeof meta.stdout === "string" ? meta.stdout : outputText(block.output);
      return (
        <div>
          {command && <div className="tool-command">$ {command}</div>}
          {stdout && <BashOutput text={stdout} />}
        </div>
      );
    }
    case "grep":
      return (
        <div>
          {grepSummary(num(meta.matches ?? meta.matchCount), num(meta.files ?? meta.fileCount))}
        </div>
      );
    case "glob":
      return <GlobBody meta={meta} />;
    default:
      return <RawOutput block={block} />;
  }
}

function RawOutput({ block }: { block: ShimmerStatusBlock }) {
  const text = outputText(block.output);
  if (!text) return null;
  return (
    <pre className={`tool-raw${block.outputIsError ? " error" : ""}`}>
      <LinkedText text={text} />
    </pre>
  );
}

export function ToolCard({ block }: { block: ShimmerStatusBlock }) {
  const expandable = isExpandable(block);
  const [userOpen, setUserOpen] = useState<boolean | null>(null);
  const bodyId = useId();
  const open = expandable && (userOpen ?? startsExpanded(block));
  const { verb, detail, anchor } = splitToolLabel(block.text, block.toolName, block.active);
  const meta = toolMetaOf(block);
  const items = subItemsOf(block.subItems);

  const icon = block.active ? (
    <Loader2 className="tool-spinner" size={14} aria-label="Running" />
  ) : block.interrupted ? (
    <AlertTriangle className="tool-warn" size={14} aria-label="Interrupted" />
  ) : (
    <span
      className={`tool-dot${block.isError ? " error" : ""}`}
      aria-label={block.isError ? "Failed" : "Done"}
    />
  );

  const state = block.active
    ? "running"
    : block.interrupted
      ? "interrupted"
      : block.isError
        ? "failed"
        : "done";
  const spoken = `${block.text} (${state})`;
  const label = (
    <>
      {icon}
      <span className="tool-verb">{verb}</span>
      {detail && <span className="tool-detail"> {detail}</span>}
      {anchor && <span className="tool-anchor">{anchor}</span>}
    </>
  );

  return (
    <div className={`tool-card${block.active ? " active" : ""}${block.isError ? " error" : ""}`}>
      {expandable ? (
        <button
          type="button"
          className="tool-head"
          aria-expanded={open}
          aria-controls={bodyId}
          aria-label={spoken}
          onClick={() => setUserOpen(!open)}
        >
          {label}
        </button>
      ) : (
        <div className="tool-head" role="group" aria-label={spoken}>
          {label}
        </div>
      )}
      {items.length > 0 && (
        <ul className="tool-subitems">
          {items.map((item, i) => (
            <li key={i} className={item.status === "done" ? "done" : undefined}>
              {item.status === "done" && <Check size={12} aria-label="Done" />} {item.text}
            </li>
          ))}
        </ul>
      )}
      {open && (
        <div className="tool-body" id={bodyId}>
          <span className="tool-gutter" aria-hidden="true" />
          <div className="tool-body-main">
            {meta ? <MetaBody meta={meta} block={block} /> : <RawOutput block={block} />}
          </div>
        </div>
      )}
    </div>
  );
}
