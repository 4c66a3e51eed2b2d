import fs from "node:fs";
import path from "node:path";
import type { Log } from "../../shared/log";

/**
 * Reads a JSON file; a missing file gives the fallback. A file that cannot be parsed is moved
 * aside (never overwritten) so nothing is lost, and the fallback is used.
 */
export function readJson<T>(file: string, fallback: () => T, log: Log): T {
  let text: string;
  try {
    text = fs.readFileSync(file, "utf8");
  } catch (err) {
    if ((err as NodeJS.ErrnoException).code === "ENOENT") return fallback();
    throw err;
  }
  try {
    return JSON.parse(text) as T;
  } catch {
    const aside = `${file}.corrupt-${Date.now()}`;
    fs.renameSync(file, aside);
    log(`could not parse ${file}; kept it as ${aside} and started afresh`);
    return fallback();
  }
}

/** Writes through a temporary file and a rename, so a crash never leaves half a file. */
export function writeJson(file: string, value: unknown): void {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  const tmp = `${file}.tmp-${process.pid}`;
  fs.writeFileSync(tmp, JSON.stringify(value, null, 1));
  fs.renameSync(tmp, file);
}
