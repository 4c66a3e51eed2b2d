// Checks and proposals for project names typed into the create and edit dialogs.

export const NAME_LIMIT = 28;
export const DESCRIPTION_LIMIT = 512;

/** A free name for `typed` when it clashes with `taken` (case-insensitive), else null. */
export function proposeFreeName(typed: string, taken: readonly string[]): string | null {
  const names = new Set(taken.map((name) => name.toLowerCase()));
  if (!names.has(typed.toLowerCase())) return null;
  const base = typed.replace(/-\d*$/, "");
  for (let k = 1; ; k += 1) {
    const candidate = `${base}-${k}`;
    if (!names.has(candidate.toLowerCase())) return candidate;
  }
}

/** The project folder the Engine will use: the location, one backslash, the trimmed name. */
export function fullProjectPath(location: string, name: string): string {
  return `${location}${location.endsWith("\\") ? "" : "\\"}${name.trim()}`;
}

/** "PaintBucket" reads "Paint Bucket"; "Gamepad2" stays "Gamepad2". */
export function spacedIconName(name: string): string {
  return name.replace(/([a-z0-9])(?=[A-Z])/g, "$1 ");
}
