// "Mini Quarvel": a read-only explorer, a code view that follows the designer's writes,
// edits and reads, and the log of the agents' commands.
import { FileIcon } from "../../shell/FileIcon";
import { ChevronDown, ChevronRight } from "lucide-react";
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { sendCancelCommand } from "../../engine/outbound";
import { useProjectStore } from "../../platform/projectStore";
import { ENGINE_HTTP_BASE } from "../../platform/request";
import { clipboard } from "../../shell/dialogs";
import { invoke } from "../../shell/host";
import { Icon } from "../../shell/icons";
import { stripAnsi } from "../../shell/terminalAnsi";
import { useCanvasStore, type QuarvelLive } from "../canvasStore";
import { useDevStore, type CommandSession } from "../devStore";
import {
  absolutePath,
  ancestorFolders,
  decorView,
  extensionOf,
  guideColumns,
  highlightLines,
  indentUnit,
  liveView,
  mediaKind,
  plainView,
  sizeText,
  type CodeView,
} from "./quarvelLogic";

interface Entry {
  name: string;
  kind: "dir" | "file";
}

type Body =
  | { kind: "loading" }
  | { kind: "error" }
  | { kind: "text"; content: string; truncated: boolean }
  | { kind: "binary"; size: number; ext: string }
  | { kind: "media"; media: "image" | "video" | "audio"; url: string };

const EXPLORER = { initial: 230, min: 120, max: 420 };
const LOG = { initial: 108, min: 60, max: 320 };

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));
const join = (dir: string, name: string) => (dir === "" ? name : `${dir}/${name}`);

/** Follows a fast-changing store value at most once per display frame. */
function useFrameValue<T>(read: () => T, subscribe: (cb: () => void) => () => void): T {
  const [value, setValue] = useState(read);
  useEffect(() => {
    let frame = 0;
    const stop = subscribe(() => {
      if (frame !== 0) return;
      frame = requestAnimationFrame(() => {
        frame = 0;
        setValue(read);
      });
    });
    return () => {
      stop();
      cancelAnimationFrame(frame);
    };
    // read and subscribe are stable for the component's life
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  return value;
}

function useElapsed(running: boolean): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (!running) return;
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, [running]);
  return now;
}

function SessionEntry({ session }: { session: CommandSession }) {
  const running =
    session.endTime === undefined && session.exitCode === undefined && !session.killed;
  const now = useElapsed(running);
  const seconds = Math.max(0, Math.floor(((session.endTime ?? now) - session.startTime) / 1000));
  let state: string;
  if (running) {
    state = session.backgrounded ? `${seconds}s` : `${seconds}s/${session.timeoutS ?? "?"}s`;
  } else if (session.killed || session.exitCode === null) state = "stopped";
  else if (session.exitCode === 0) state = `done ${seconds}s`;
  else state = `exit ${session.exitCode}`;
  const output = useMemo(() => stripAnsi(session.output), [session.output]);
  return (
    <li className="qv-session">
      <div className="qv-session__head">
        <span className="qv-session__agent">
          {session.agent === "designer" ? "Designer" : "Developer"}
        </span>
        <code className="qv-session__command">{session.command}</code>
        <span className="qv-session__state">{state}</span>
        {running && (
          <button
            type="button"
            className="qv-cancel"
            title={session.backgrounded ? "Stop this background process" : "Cancel this command"}
            onClick={() => sendCancelCommand(session.id)}
          >
            Cancel
          </button>
        )}
      </div>
      {output !== "" && <pre className="qv-session__output">{output}</pre>}
    </li>
  );
}

function CommandLog({ height }: { height: number }) {
  const sessions = useDevStore((s) => s.quarvelSessions);
  const ref = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const el = ref.current;
    if (el) el.scrollTop = el.scrollHeight;
  }, [sessions]);
  return (
    <div className="qv-log" style={{ height }} ref={ref} aria-label="Command log">
      {sessions.length === 0 ? (
        <div className="qv-muted">No commands have run yet.</div>
      ) : (
        <ul>
          {sessions.map((s) => (
            <SessionEntry key={s.id} session={s} />
          ))}
        </ul>
      )}
    </div>
  );
}

interface Menu {
  x: number;
  y: number;
  items: Array<{ label: string; hint?: string; disabled?: boolean; run: () => void } | "sep">;
}

function CodeLines({ view, path, source }: { view: CodeView; path: string; source: string }) {
  const highlighted = useMemo(() => highlightLines(source, path), [source, path]);
  const raw = useMemo(() => source.split("\n"), [source]);
  const unit = useMemo(() => indentUnit(raw), [raw]);
  const widest = view.lines.reduce((m, l) => Math.max(m, l.number ?? 0), 0);
  const gutter = Math.max(2, String(widest).length);
  const focusRef = useRef<HTMLDivElement>(null);
  const caretRef = useRef<HTMLSpanElement>(null);
  const focusKey = view.focus ? `${view.focus[0]}-${view.focus[1]}` : "";
  useEffect(() => {
    focusRef.current?.scrollIntoView?.({ block: "center", behavior: "smooth" });
  }, [focusKey]);
  useEffect(() => {
    if (view.caret && !view.focus) caretRef.current?.scrollIntoView?.({ block: "nearest" });
  });
  const lastAdded = view.caret
    ? view.lines.length -
      1 -
      [...view.lines].reverse().findIndex((l) => "text" in l.source || l.style === "add")
    : -1;
  return (
    <div className="qv-code" style={{ ["--gutter" as string]: `${gutter}ch` }}>
      {view.lines.map((line, i) => {
        const text = "file" in line.source ? (raw[line.source.file] ?? "") : line.source.text;
        const html =
          "file" in line.source
            ? (highlighted[line.source.file] ?? "")
            : (highlightLines(line.source.text, path)[0] ?? "");
        const isFocus = view.focus !== null && i === view.focus[0];
        return (
          <div
            key={i}
            ref={isFocus ? focusRef : undefined}
            className={`qv-line${line.style ? ` is-${line.style}` : ""}`}
          >
            <span className="qv-gutter">{line.number ?? ""}</span>
            <span className="qv-text">
              {guideColumns(text, unit).map((col) => (
                <span key={col} className="qv-guide" style={{ left: `${col}ch` }} />
              ))}
              <span dangerouslySetInnerHTML={{ __html: html || " " }} />
              {view.caret && i === lastAdded && <span ref={caretRef} className="qv-caret" />}
            </span>
          </div>
        );
      })}
      {view.caret && view.lines.length === 0 && <span ref={caretRef} className="qv-caret" />}
    </div>
  );
}

export function QuarvelView({ projectId }: { projectId: string }) {
  const folder = useProjectStore(
    (s) => s.projectList.find((p) => p.id === projectId)?.path ?? null,
  );
  const decor = useCanvasStore((s) => s.quarvelDecor);
  const live = useFrameValue<QuarvelLive | null>(
    () => useCanvasStore.getState().quarvelLive,
    (cb) => useCanvasStore.subscribe((s, p) => s.quarvelLive !== p.quarvelLive && cb()),
  );
  const [tree, setTree] = useState<Record<string, Entry[]>>({});
  const treeRef = useRef(tree);
  useEffect(() => {
    treeRef.current = tree;
  }, [tree]);
  const [openDirs, setOpenDirs] = useState<Set<string>>(() => new Set());
  const [opened, setOpened] = useState<{ path: string; name: string } | null>(null);
  const [body, setBody] = useState<Body | null>(null);
  const [clicked, setClicked] = useState<string | null>(null);
  const [explorerWidth, setExplorerWidth] = useState(EXPLORER.initial);
  const [logHeight, setLogHeight] = useState(LOG.initial);
  const [menu, setMenu] = useState<Menu | null>(null);
  const bodySeq = useRef(0);
  const codeRef = useRef<HTMLDivElement>(null);
  const base = `${ENGINE_HTTP_BASE}/api/projects/${encodeURIComponent(projectId)}`;

  const loadDir = useCallback(
    async (dir: string) => {
      try {
        const response = await fetch(`${base}/file-tree?dir=${encodeURIComponent(dir)}`);
        if (!response.ok) return;
        const json = (await response.json()) as { entries?: unknown };
        const entries = Array.isArray(json.entries)
          ? json.entries.flatMap((e: unknown) => {
              const r = e as Record<string, unknown> | null;
              return r && typeof r.name === "string"
                ? [{ name: r.name, kind: r.kind === "dir" ? ("dir" as const) : ("file" as const) }]
                : [];
            })
          : [];
        setTree((t) => ({ ...t, [dir]: entries }));
      } catch {
        // The folder stays unloaded.
      }
    },
    [base],
  );

  const openFile = useCallback(
    (path: string) => {
      const name = path.split("/").pop() ?? path;
      setOpened({ path, name });
      bodySeq.current += 1;
      const seq = bodySeq.current;
      const url = `${base}/file-body?path=${encodeURIComponent(path)}`;
      const media = mediaKind(path);
      if (media) {
        setBody({ kind: "media", media, url });
        return;
      }
      setBody({ kind: "loading" });
      void (async () => {
        let next: Body;
        try {
          const response = await fetch(url);
          if (!response.ok) throw new Error(String(response.status));
          const json = (await response.json()) as Record<string, unknown>;
          next =
            json.kind === "text"
              ? {
                  kind: "text",
                  content: typeof json.content === "string" ? json.content : "",
                  truncated: json.truncated === true,
                }
              : {
                  kind: "binary",
                  size: typeof json.size === "number" ? json.size : 0,
                  ext: typeof json.ext === "string" ? json.ext : extensionOf(path),
                };
        } catch {
          next = { kind: "error" };
        }
        // An answer for a file opened before the current one is dropped.
        if (seq === bodySeq.current) setBody(next);
      })();
    },
    [base],
  );

  // The view is keyed by project: a new project starts with a fresh tree.
  useEffect(() => {
    void Promise.resolve().then(() => loadDir(""));
  }, [loadDir]);

  // Every new file request opens the file and every folder on its way.
  useEffect(() => {
    const follow = (request: { path: string } | null) => {
      if (!request || request.path === "") return;
      openFile(request.path);
      const folders = ancestorFolders(request.path);
      setOpenDirs((dirs) => new Set([...dirs, ...folders]));
      // Folders on the way that are not loaded, or do not list the next step yet (a folder
      // the designer just made), are read again; the file's own folder always is.
      const chain = ["", ...folders];
      const names = request.path.split("/");
      const listed = treeRef.current;
      chain.forEach((dir, i) => {
        const last = i === chain.length - 1;
        const known = listed[dir]?.some((e) => e.name === names[i]);
        if (last || !known) void loadDir(dir);
      });
    };
    const initial = useCanvasStore.getState().quarvelFileRequest;
    void Promise.resolve().then(() => follow(initial));
    return useCanvasStore.subscribe((state, previous) => {
      if (state.quarvelFileRequest?.seq !== previous.quarvelFileRequest?.seq) {
        follow(state.quarvelFileRequest);
      }
    });
  }, [openFile, loadDir]);

  // A finished write reloads the file so the view shows what was written.
  const wasLive = useRef<QuarvelLive | null>(null);
  useEffect(() => {
    const previous = wasLive.current;
    wasLive.current = live;
    if (previous && !live && opened?.path === previous.path) openFile(previous.path);
  }, [live, opened, openFile]);

  const abs = (rel: string) => (folder ? absolutePath(folder, rel) : null);
  const reveal = (rel: string) => {
    const path = abs(rel);
    if (path) void invoke("reveal_path", { path }).catch(() => undefined);
  };
  const copyPath = (rel: string) => {
    const path = abs(rel);
    if (path) void clipboard.writeText(path).catch(() => undefined);
  };

  useEffect(() => {
    if (!menu) return;
    const close = () => setMenu(null);
    window.addEventListener("click", close);
    window.addEventListener("blur", close);
    return () => {
      window.removeEventListener("click", close);
      window.removeEventListener("blur", close);
    };
  }, [menu]);

  const toggleDir = (dir: string) => {
    setOpenDirs((dirs) => {
      const next = new Set(dirs);
      if (next.has(dir)) next.delete(dir);
      else {
        next.add(dir);
        if (!tree[dir]) void loadDir(dir);
      }
      return next;
    });
  };

  const rowMenu = (event: React.MouseEvent, rel: string) => {
    event.preventDefault();
    event.stopPropagation();
    setClicked(rel);
    setMenu({
      x: event.clientX,
      y: event.clientY,
      items: [
        { label: "Reveal in File Explorer", run: () => reveal(rel) },
        { label: "Copy Path", hint: "Ctrl+C", run: () => copyPath(rel) },
      ],
    });
  };

  const renderDir = (dir: string, depth: number): React.ReactNode => {
    const entries = tree[dir];
    if (!entries) return null;
    return entries.map((entry) => {
      const rel = join(dir, entry.name);
      if (entry.kind === "dir") {
        const isOpen = openDirs.has(rel);
        return (
          <li key={rel}>
            <button
              type="button"
              className={`qv-row${clicked === rel ? " is-clicked" : ""}`}
              style={{ paddingLeft: 4 + 12 * depth }}
              title={rel}
              onClick={() => {
                setClicked(rel);
                toggleDir(rel);
              }}
              onContextMenu={(e) => rowMenu(e, rel)}
            >
              {isOpen ? <ChevronDown size={12} /> : <ChevronRight size={12} />}
              <Icon name="folder" size={14} />
              <span>{entry.name}</span>
            </button>
            {isOpen &&
              (tree[rel] ? (
                <ul>{renderDir(rel, depth + 1)}</ul>
              ) : (
                <div className="qv-muted" style={{ paddingLeft: 16 + 12 * (depth + 1) }}>
                  …
                </div>
              ))}
          </li>
        );
      }
      return (
        <li key={rel}>
          <button
            type="button"
            className={`qv-row${opened?.path === rel ? " is-open" : ""}${clicked === rel ? " is-clicked" : ""}`}
            style={{ paddingLeft: 16 + 12 * depth }}
            title={rel}
            onClick={() => {
              setClicked(rel);
              useCanvasStore.getState().clearQuarvelDecor();
              openFile(rel);
            }}
            onContextMenu={(e) => rowMenu(e, rel)}
          >
            <FileIcon name={entry.name} size={14} />
            <span>{entry.name}</span>
          </button>
        </li>
      );
    });
  };

  const openedText = body?.kind === "text" ? body.content : null;
  let view: CodeView | null = null;
  let source = openedText ?? "";
  const liveHere = live && opened && live.path === opened.path ? live : null;
  if (liveHere) {
    view = liveView(liveHere, openedText);
    if (liveHere.tool !== "edit_file" || openedText === null) source = liveHere.content;
  } else if (openedText !== null) {
    view =
      decor && opened && decor.path === opened.path
        ? decorView(openedText, decor)
        : plainView(openedText);
  }

  let content: React.ReactNode;
  if (!opened) content = <div className="qv-muted qv-center">Select a file to view it</div>;
  else if (view && (liveHere || body?.kind === "text")) {
    content = (
      <>
        <CodeLines view={view} path={opened.path} source={source} />
        {!liveHere && body?.kind === "text" && body.truncated && (
          <div className="qv-muted">Large file — showing the first 512 KB.</div>
        )}
      </>
    );
  } else if (!body || body.kind === "loading")
    content = <div className="qv-muted qv-center">Loading…</div>;
  else if (body.kind === "error")
    content = <div className="qv-muted qv-center">This file couldn't be read.</div>;
  else if (body.kind === "media") {
    content =
      body.media === "image" ? (
        <img className="qv-media" src={body.url} alt={opened.name} />
      ) : body.media === "video" ? (
        <video className="qv-media" src={body.url} controls />
      ) : (
        <audio src={body.url} controls />
      );
  } else if (body.kind === "binary") {
    content = (
      <div className="qv-binary">
        <FileIcon name={opened.name} size={14} />
        <strong>{opened.name}</strong>
        <span>
          {body.ext ? `${body.ext.toUpperCase()} file · ` : ""}
          {sizeText(body.size)}
        </span>
      </div>
    );
  }

  const drag = (event: React.PointerEvent, apply: (dx: number, dy: number) => void) => {
    event.preventDefault();
    const x0 = event.clientX;
    const y0 = event.clientY;
    const move = (e: PointerEvent) => apply(e.clientX - x0, e.clientY - y0);
    const up = () => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
  };

  return (
    <div className="qv" data-testid="mini-quarvel">
      <div
        className="qv-explorer"
        style={{ width: explorerWidth }}
        tabIndex={-1}
        onKeyDown={(e) => {
          if ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === "c" && clicked) {
            if ((window.getSelection()?.toString() ?? "") === "") {
              e.preventDefault();
              copyPath(clicked);
            }
          }
        }}
      >
        <div className="qv-heading">Explorer</div>
        <ul className="qv-tree" aria-label="Project files">
          {renderDir("", 0)}
        </ul>
      </div>
      <div
        className="qv-splitter is-vertical"
        role="separator"
        aria-label="Resize the explorer"
        onPointerDown={(e) => {
          const start = explorerWidth;
          drag(e, (dx) => setExplorerWidth(clamp(start + dx, EXPLORER.min, EXPLORER.max)));
        }}
      />
      <div className="qv-main">
        <div className="qv-tab">{opened ? opened.path : ""}</div>
        <div
          className="qv-editor"
          ref={codeRef}
          tabIndex={-1}
          onKeyDown={(e) => {
            if ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === "a" && codeRef.current) {
              e.preventDefault();
              const range = document.createRange();
              range.selectNodeContents(codeRef.current);
              window.getSelection()?.removeAllRanges();
              window.getSelection()?.addRange(range);
            }
          }}
          onContextMenu={(e) => {
            e.preventDefault();
            e.stopPropagation();
            const selection = window.getSelection()?.toString() ?? "";
            const items: Menu["items"] = [
              {
                label: "Copy",
                hint: "Ctrl+C",
                disabled: selection === "",
                run: () => void clipboard.writeText(selection).catch(() => undefined),
              },
              {
                label: "Select All",
                hint: "Ctrl+A",
                run: () => {
                  const range = document.createRange();
                  if (codeRef.current) range.selectNodeContents(codeRef.current);
                  window.getSelection()?.removeAllRanges();
                  window.getSelection()?.addRange(range);
                },
              },
            ];
            if (opened) items.push("sep", { label: "Copy Path", run: () => copyPath(opened.path) });
            setMenu({ x: e.clientX, y: e.clientY, items });
          }}
        >
          {content}
        </div>
        <div
          className="qv-splitter is-horizontal"
          role="separator"
          aria-label="Resize the command log"
          onPointerDown={(e) => {
            const start = logHeight;
            drag(e, (_dx, dy) => setLogHeight(clamp(start - dy, LOG.min, LOG.max)));
          }}
        />
        <CommandLog height={logHeight} />
      </div>
      {menu && (
        <div className="context-menu" role="menu" style={{ left: menu.x, top: menu.y }}>
          {menu.items.map((item, i) =>
            item === "sep" ? (
              <div key={i} className="context-menu__sep" role="separator" />
            ) : (
              <button
                key={item.label}
                type="button"
                role="menuitem"
                disabled={item.disabled}
                onClick={() => {
                  setMenu(null);
                  item.run();
                }}
              >
                {item.label}
                {item.hint && <span className="menu-shortcut">{item.hint}</span>}
              </button>
            ),
          )}
        </div>
      )}
    </div>
  );
}
