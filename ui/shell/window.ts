// Window operations on the calling window (or another window by label).
import { invoke, listen, type Unlisten } from "./host";

export interface Position {
  x: number;
  y: number;
}

export interface Size {
  width: number;
  height: number;
}

export interface Monitor {
  name: string | null;
  position: Position;
  size: Size;
  workArea?: { position: Position; size: Size } | null;
  scaleFactor: number;
}

type Target = { label?: string };

const call = <T = null>(command: string, target: Target = {}, args: Record<string, unknown> = {}) =>
  invoke<T>(command, { ...args, ...target });

export const appWindow = {
  minimize: (target?: Target) => call("window_minimize", target),
  maximize: (target?: Target) => call("window_maximize", target),
  unmaximize: (target?: Target) => call("window_unmaximize", target),
  toggleMaximize: (target?: Target) => call("window_toggle_maximize", target),
  unminimize: (target?: Target) => call("window_unminimize", target),
  show: (target?: Target) => call("window_show", target),
  setFocus: (target?: Target) => call("window_focus", target),
  /** Asks to close; the page may intercept the request (see onCloseRequested). */
  close: (target?: Target) => call("window_close", target),
  destroy: (target?: Target) => call("window_destroy", target),
  startDragging: () => call("window_start_dragging"),
  isMaximized: (target?: Target) => call<boolean>("window_is_maximized", target),
  setPosition: (position: Position, target?: Target) =>
    call("window_set_position", target, { x: position.x, y: position.y }),
  outerPosition: (target?: Target) => call<Position>("window_outer_position", target),
  outerSize: (target?: Target) => call<Size>("window_outer_size", target),
  currentMonitor: () => call<Monitor | null>("window_current_monitor"),
  primaryMonitor: () => call<Monitor | null>("window_primary_monitor"),
  availableMonitors: () => call<Monitor[]>("window_available_monitors"),
  cursorPosition: () => call<Position>("window_cursor_position"),
  /**
   * While a handler is registered, the window's close button and the system's
   * close request are handed to it instead of closing; it calls destroy().
   */
  onCloseRequested(handler: () => void): Unlisten {
    void invoke("window_set_close_intercept", { enabled: true });
    const stop = listen("window:close-requested", handler);
    return () => {
      stop();
      void invoke("window_set_close_intercept", { enabled: false });
    };
  },
};

export interface WindowCreateOptions {
  label: string;
  /** The app's own page is loaded with this location hash ("#versions"). */
  hash: string;
  title: string;
  width: number;
  height: number;
  minWidth: number;
  minHeight: number;
  background: string;
  x?: number;
  y?: number;
}

/** Creates an undecorated, resizable window showing the app's page at `hash`. */
export const createWindow = (options: WindowCreateOptions) =>
  invoke("window_create", { ...options });

/** The labels of every open window. */
export const listWindows = () => invoke<string[]>("window_list");

export const getAppVersion = () => invoke<string>("app_version");
