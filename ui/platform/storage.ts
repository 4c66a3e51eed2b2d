// Guarded access to the webview's persistent key-value storage. A value that
// cannot be read counts as absent; a write that fails is dropped.

export function readKey(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function writeKey(key: string, value: string): void {
  try {
    window.localStorage.setItem(key, value);
  } catch {
    // storage full or unavailable: the preference is simply not kept
  }
}

export function removeKey(key: string): void {
  try {
    window.localStorage.removeItem(key);
  } catch {
    // nothing to do
  }
}

/** The parsed JSON under `key`, or undefined when absent or unreadable. */
export function readJsonKey(key: string): unknown {
  const raw = readKey(key);
  if (raw === null) return undefined;
  try {
    return JSON.parse(raw) as unknown;
  } catch {
    return undefined;
  }
}

export function writeJsonKey(key: string, value: unknown): void {
  let text: string;
  try {
    text = JSON.stringify(value);
  } catch {
    return;
  }
  writeKey(key, text);
}

/** Booleans are stored as "1" / "0"; any other stored text reads as false. */
export function readBoolKey(key: string, fallback: boolean): boolean {
  const raw = readKey(key);
  if (raw === null) return fallback;
  return raw === "1";
}

export function writeBoolKey(key: string, value: boolean): void {
  writeKey(key, value ? "1" : "0");
}
