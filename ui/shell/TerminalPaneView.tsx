// One terminal pane: a terminal widget bound to one shell session of the host.
// The session lives exactly as long as this view.
import { FitAddon } from "@xterm/addon-fit";
import { SerializeAddon } from "@xterm/addon-serialize";
import { WebLinksAddon } from "@xterm/addon-web-links";
import { Terminal } from "@xterm/xterm";
import "@xterm/xterm/css/xterm.css";
import { useEffect, useRef } from "react";
import { useProjectStore } from "../platform/projectStore";
import { clipboard } from "./dialogs";
import { invoke } from "./host";
import {
  markScrollbackChanged,
  registerSerializer,
  savedScrollback,
  startScrollbackSaver,
  unregisterSerializer,
} from "./terminalScrollback";
import { attachWebglRenderer } from "./terminalRenderer";
import { routePane } from "./terminalRouter";
import { exposePaneForTests } from "./terminalScreens";
import { useTerminalStore } from "./terminalStore";
import { markCommand, trackPane, untrackPane } from "./terminalTracker";
import { isTerminalShortcut } from "./terminalToggle";
import { commandForShell, paneTitleFrom, wantsProgramKey } from "./terminalText";
import { interruptPane } from "./terminalInterrupt";
import { applyStandardWidths } from "./terminalUnicode";
import { AckBatcher, TerminalWriteQueue } from "./terminalWriteQueue";

export const TERMINAL_OPTIONS = {
  fontFamily: 'Consolas, ui-monospace, "Cascadia Mono", "Courier New", monospace',
  fontSize: 13,
  lineHeight: 1.2,
  cursorBlink: true,
  scrollback: 5000,
  // The widget's Unicode handling, which standard character widths need, is in its proposed API.
  allowProposedApi: true,
  theme: {
    background: "#0d0d12",
    foreground: "#e4e4ea",
    cursor: "#4f7ef7",
    cursorAccent: "#0d0d12",
    selectionBackground: "rgba(79, 126, 247, 0.35)",
  },
  // Hyperlinks a program prints (OSC 8) open like the detected web links; the host guards them.
  linkHandler: {
    activate: (_event: MouseEvent, uri: string) => {
      invoke("open_in_browser", { url: uri }).catch(() => undefined);
    },
  },
};

const CWD_WAIT_MS = 3000;

/**
 * Whether the pane can be seen: laid out, and what the page shows at its middle is the pane
 * (not a place beside a background dock tab, clipped away or covered). Keys go to a focused
 * pane, so only a pane the user sees takes the focus.
 */
export function reallyVisible(element: HTMLElement): boolean {
  if (element.offsetWidth < 2 || element.offsetHeight < 2) return false;
  const box = element.getBoundingClientRect();
  const hit = element.ownerDocument.elementFromPoint(
    box.left + box.width / 2,
    box.top + box.height / 2,
  );
  return hit !== null && element.contains(hit);
}

/** The longest a pane coming into view (a dock sliding to its tab) is waited for. */
const FOCUS_WAIT_MS = 600;

/**
 * Focuses the widget once its pane is seen, trying every frame for a while; returns a cancel.
 * Whatever takes the focus meanwhile (the user clicking elsewhere) keeps it.
 */
function focusWhenSeen(container: HTMLElement, term: Terminal): () => void {
  const until = performance.now() + FOCUS_WAIT_MS;
  const before = container.ownerDocument.activeElement;
  let frame = 0;
  const attempt = () => {
    if (container.ownerDocument.activeElement !== before) return;
    if (reallyVisible(container)) term.focus();
    else if (performance.now() < until) frame = requestAnimationFrame(attempt);
  };
  attempt();
  return () => cancelAnimationFrame(frame);
}

function projectFolder(projectId: string | null): string | undefined {
  const { projectList } = useProjectStore.getState();
  return projectList.find((p) => p.id === projectId)?.path || undefined;
}

/** The pane's folder, waiting a little for the project list when it is not known yet. */
function resolveCwd(
  cwd: string | undefined,
  projectId: string,
  current: boolean,
): Promise<string | undefined> {
  if (cwd) return Promise.resolve(cwd);
  const selected = () => useProjectStore.getState().selectedProjectId;
  const known = () => projectFolder(projectId) ?? projectFolder(selected());
  if (current && known() !== undefined) return Promise.resolve(known());
  return new Promise((resolve) => {
    const finish = () => {
      clearTimeout(timer);
      stop();
      resolve(known());
    };
    const timer = setTimeout(finish, CWD_WAIT_MS);
    const stop = useProjectStore.subscribe(() => {
      if (known() !== undefined) finish();
    });
    if (known() !== undefined) finish();
  });
}

const CSI = "\u001b[";

export interface TerminalPaneViewProps {
  paneId: string;
  projectId: string;
  cwd?: string;
  initialCommand?: string;
  active: boolean;
  visible: boolean;
}

export function TerminalPaneView({
  paneId,
  projectId,
  cwd,
  initialCommand,
  active,
  visible,
}: TerminalPaneViewProps) {
  const containerRef = useRef<HTMLDivElement>(null);
  const termRef = useRef<{ term: Terminal; fit: FitAddon; opened: boolean } | null>(null);
  const activeRef = useRef(active);
  const visibleRef = useRef(visible);
  useEffect(() => {
    activeRef.current = active;
    visibleRef.current = visible;
  }, [active, visible]);

  // The session: created once, ended when the pane goes away. Later prop changes
  // must not recreate it, so the props are read once here.
  useEffect(() => {
    const container = containerRef.current;
    if (!container) return;
    let removed = false;
    const term = new Terminal(TERMINAL_OPTIONS);
    const fit = new FitAddon();
    const serializer = new SerializeAddon();
    term.loadAddon(fit);
    term.loadAddon(serializer);
    applyStandardWidths(term);
    term.loadAddon(
      new WebLinksAddon((_event, uri) => {
        invoke("open_in_browser", { url: uri }).catch(() => undefined);
      }),
    );
    const state = { term, fit, opened: false };
    termRef.current = state;
    let unroute: () => void = () => undefined;
    let stopFocusing: () => void = () => undefined;
    let unexpose: () => void = () => undefined;
    const acks = new AckBatcher((bytes) => {
      if (!removed) invoke("terminal_ack", { id: paneId, bytes }).catch(() => undefined);
    });
    const output = new TerminalWriteQueue(
      (bytes, parsed) => term.write(bytes, parsed),
      undefined,
      (bytes) => acks.add(bytes),
    );
    const note = (text: string) => output.push(new TextEncoder().encode(text), true);
    const disposables: Array<{ dispose: () => void }> = [];

    term.attachCustomKeyEventHandler((event) => {
      // The program's own shortcuts pass by the widget to the page.
      if (isTerminalShortcut(event) || wantsProgramKey(event)) return false;
      const ctrlOnly = event.ctrlKey && !event.altKey && !event.metaKey;
      const key = event.key.toLowerCase();
      if (ctrlOnly && event.shiftKey && (key === "c" || key === "v")) {
        if (event.type === "keydown") {
          if (key === "c" && term.hasSelection()) {
            clipboard.writeText(term.getSelection()).catch(() => undefined);
          } else if (key === "v") {
            clipboard
              .readText()
              .then((text) => term.paste(text))
              .catch(() => undefined);
          }
        }
        return false;
      }
      if (ctrlOnly && !event.shiftKey && key === "c") {
        if (event.type !== "keydown") return false;
        if (term.hasSelection()) {
          clipboard.writeText(term.getSelection()).catch(() => undefined);
          term.clearSelection();
          return false;
        }
        interruptPane(paneId, (text) => {
          if (!removed) note(text);
        }).catch(() => undefined);
        return false;
      }
      return true;
    });

    const spawn = async () => {
      const current = useTerminalStore.getState().projectId === projectId;
      const folder = await resolveCwd(cwd, projectId, current);
      if (removed) return;
      const cols = term.cols || 80;
      const rows = term.rows || 24;
      try {
        // A session of the same id left by the page before a reload would
        // otherwise be adopted; a restored pane gets a fresh shell.
        await invoke("terminal_kill", { id: paneId }).catch(() => undefined);
        await invoke("terminal_spawn", { id: paneId, cwd: folder ?? null, cols, rows });
      } catch (error) {
        if (removed) return;
        const text = error instanceof Error ? error.message : String(error);
        term.write(`\r\n${CSI}31m[could not start shell: ${text}]${CSI}0m\r\n`);
        return;
      }
      if (removed) return;
      if (term.cols !== cols || term.rows !== rows) {
        invoke("terminal_resize", { id: paneId, cols: term.cols, rows: term.rows }).catch(
          () => undefined,
        );
      }
      if (initialCommand !== undefined) {
        markCommand(paneId, initialCommand.trim());
        invoke("terminal_write", { id: paneId, data: commandForShell(initialCommand) }).catch(
          () => undefined,
        );
      }
    };

    const open = () => {
      if (state.opened || removed) return;
      if (container.offsetWidth < 2 || container.offsetHeight < 2) return;
      state.opened = true;
      term.open(container);
      attachWebglRenderer(term);
      fit.fit();
      unexpose = exposePaneForTests(paneId, term, output);
      const restored = savedScrollback(paneId);
      if (restored) term.write(restored.endsWith("\n") ? restored : `${restored}\r\n`);
      // Text only: a fresh shell must not start in the modes of the program that ran before
      // (an editor's alternate screen, mouse tracking, application cursor keys).
      registerSerializer(paneId, (lines) =>
        serializer.serialize({ scrollback: lines, excludeModes: true, excludeAltBuffer: true }),
      );
      trackPane(paneId, term);
      disposables.push(
        term.onData((data) => {
          invoke("terminal_write", { id: paneId, data }).catch(() => undefined);
          if (data.includes("\r")) markCommand(paneId);
        }),
        term.onTitleChange((title) => {
          const next = paneTitleFrom(title);
          if (next !== null) useTerminalStore.getState().setPaneTitle(paneId, next);
        }),
        term.onResize(({ cols, rows }) => {
          invoke("terminal_resize", { id: paneId, cols, rows }).catch(() => undefined);
        }),
      );
      if (activeRef.current && visibleRef.current) stopFocusing = focusWhenSeen(container, term);
      unroute = routePane(paneId, {
        data: (bytes) => {
          output.push(bytes);
          markScrollbackChanged(paneId);
        },
        exit: (code) => {
          // Behind the output still queued.
          note(`\r\n${CSI}2m[process exited: ${code}]${CSI}0m\r\n`);
          markScrollbackChanged(paneId);
        },
      });
      void spawn();
    };

    startScrollbackSaver();
    const observer = new ResizeObserver(() => {
      if (!state.opened) open();
      else if (visibleRef.current && container.offsetWidth >= 2 && container.offsetHeight >= 2) {
        fit.fit();
      }
    });
    observer.observe(container);
    document.fonts.ready.then(open).catch(() => undefined);
    open();

    return () => {
      removed = true;
      stopFocusing();
      observer.disconnect();
      unregisterSerializer(paneId);
      untrackPane(paneId);
      unroute();
      output.close();
      acks.close();
      unexpose();
      disposables.forEach((d) => d.dispose());
      invoke("terminal_kill", { id: paneId }).catch(() => undefined);
      term.dispose();
      termRef.current = null;
    };
    // The session belongs to the pane id; see above.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [paneId]);

  useEffect(() => {
    if (!active || !visible) return;
    let stopFocusing: () => void = () => undefined;
    const frame = requestAnimationFrame(() => {
      const state = termRef.current;
      const container = containerRef.current;
      if (!state?.opened || !container || container.offsetWidth < 2) return;
      state.fit.fit();
      state.term.refresh(0, state.term.rows - 1);
      state.term.scrollToBottom();
      stopFocusing = focusWhenSeen(container, state.term);
    });
    return () => {
      cancelAnimationFrame(frame);
      stopFocusing();
    };
  }, [active, visible]);

  return <div className="terminal-pane__widget" ref={containerRef} data-pane-id={paneId} />;
}
