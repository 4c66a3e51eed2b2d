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

export type PathStyle = "windows" | "posix";

/** The path style of the machine the program runs on. */
export function hostPathStyle(): PathStyle {
  if (typeof navigator === "undefined") return "windows";
  return /^win/i.test(navigator.platform) || /Windows/.test(navigator.userAgent)
    ? "windows"
    : "posix";
}

/** What the location field shows before anything is typed: a folder in the machine's form. */
export const LOCATION_PLACEHOLDER: Record<PathStyle, string> = {
  windows: "C:\\Projects",
  posix: "/home/user/Projects",
};

/** The project folder the Engine will use: the location, one separator, the trimmed name. */
export function fullProjectPath(location: string, name: string, style: PathStyle): string {
  const separator = style === "windows" ? "\\" : "/";
  return `${location}${location.endsWith(separator) ? "" : separator}${name.trim()}`;
}

/** "PaintBucket" reads "Paint Bucket"; "Gamepad2" stays "Gamepad2". */
export function spacedIconName(name: string): string {
  return name.replace(/([a-z0-9])(?=[A-Z])/g, "$1 ");
}
