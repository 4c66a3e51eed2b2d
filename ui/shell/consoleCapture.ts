// Copies the page's console errors and warnings into the debug log. Entries
// are buffered and added in one microtask, so a burst of messages (or a
// message logged while the store notifies) costs one store update.
import { useDebugLogStore } from "./debugLogStore";

/** One console argument as log text: texts as they are, other values as JSON, else String(). */
export function consoleArgText(value: unknown): string {
  if (typeof value === "string") return value;
  if (value instanceof Error) return value.stack ?? `${value.name}: ${value.message}`;
  try {
    const json = JSON.stringify(value);
    if (json !== undefined) return json;
  } catch {
    // circular or otherwise not JSON: fall through
  }
  try {
    return String(value);
  } catch {
    return Object.prototype.toString.call(value);
  }
}

export function consoleMessage(args: readonly unknown[]): string {
  return args.map(consoleArgText).join(" ");
}

let installed: (() => void) | null = null;

/** Starts the capture (once per page); returns the routine that restores the console. */
export function startConsoleCapture(target: Console = console): () => void {
  if (installed) return installed;
  const pending: Array<{ message: string; context: string }> = [];
  let flushQueued = false;
  const flush = () => {
    flushQueued = false;
    const batch = pending.splice(0);
    const { addEntry } = useDebugLogStore.getState();
    for (const entry of batch) addEntry("console", entry.message, entry.context);
  };
  const wrap = (method: "error" | "warn") => {
    const original = target[method];
    target[method] = (...args: unknown[]) => {
      original.apply(target, args);
      try {
        pending.push({ message: consoleMessage(args), context: `console.${method}` });
        if (!flushQueued) {
          flushQueued = true;
          queueMicrotask(flush);
        }
      } catch {
        // logging must never fail the caller
      }
    };
    return original;
  };
  const originalError = wrap("error");
  const originalWarn = wrap("warn");
  installed = () => {
    target.error = originalError;
    target.warn = originalWarn;
    installed = null;
  };
  return installed;
}
