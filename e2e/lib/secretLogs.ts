// Collects what the program and its page write as logs, so a spec can prove that secrets
// and keys it typed never appear there: the page's console, the host's standard error,
// the stand-ins' output, and every file under the program's data home.
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import type { Program } from "./program";

/** Wraps the page's console so every line it writes is kept for `pageLog`. */
export async function recordPageConsole(program: Program): Promise<void> {
  await program.session.execute(`
    if (window.__consoleLines) return;
    window.__consoleLines = [];
    const text = (value) => {
      if (typeof value === "string") return value;
      if (value instanceof Error) return value.message + " " + value.stack;
      try { return JSON.stringify(value); } catch { return String(value); }
    };
    for (const level of ["log", "info", "warn", "error", "debug"]) {
      const original = console[level].bind(console);
      console[level] = (...args) => {
        window.__consoleLines.push(level + " " + args.map(text).join(" "));
        original(...args);
      };
    }`);
}

export async function pageLog(program: Program): Promise<string> {
  const lines = await program.session.execute<string[]>("return window.__consoleLines ?? []");
  return lines.join("\n");
}

function filesUnder(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const full = join(dir, entry.name);
    if (entry.isDirectory()) return filesUnder(full);
    return entry.isFile() ? [full] : [];
  });
}

/** Which of `secrets` occur in which of the texts or files, as "secret in place" lines. */
export function leaks(
  secrets: string[],
  texts: Record<string, string>,
  dirs: string[] = [],
): string[] {
  const places: [string, string][] = Object.entries(texts);
  for (const dir of dirs) {
    for (const file of filesUnder(dir)) places.push([file, readFileSync(file).toString("latin1")]);
  }
  return secrets.flatMap((secret) =>
    places.filter(([, text]) => text.includes(secret)).map(([place]) => `${secret} in ${place}`),
  );
}
