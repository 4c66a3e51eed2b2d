// Display names and labels derived from the Engine's tool events.

// Maps, not plain objects: tool names and extensions come from the Engine, and
// a name like "constructor" must not find an inherited member.
const DISPLAY_NAMES = new Map([
  ["create_file", "Write"],
  ["edit_file", "Edit"],
  ["run_command", "Bash"],
  ["read_file", "Read"],
  ["glob_files", "Glob"],
  ["grep", "Grep"],
]);

export function toolDisplayName(toolName: string): string {
  return DISPLAY_NAMES.get(toolName) ?? toolName;
}

/** The label without a leading "Running" / "Ran" and the white space after it. */
export function stripRunning(label: string): string {
  return label.replace(/^(?:Running|Ran)\s*/, "");
}

/** The file a tool event is about: `file_path`, else the label less its verb, else the label. */
export function toolFilePath(filePath: unknown, label: string): string {
  if (typeof filePath === "string" && filePath !== "") return filePath;
  const match = /^(?:Wrote|Edited|Read|Writing|Editing|Reading)\s+/.exec(label);
  return match ? label.slice(match[0].length) : label;
}

export function baseName(path: string): string {
  const parts = path.split(/[/\\]/);
  return parts[parts.length - 1] ?? path;
}

const LANGUAGES = new Map([
  ["ts", "typescript"],
  ["tsx", "typescript"],
  ["prisma", "typescript"],
  ["js", "javascript"],
  ["jsx", "javascript"],
  ["json", "json"],
  ["css", "css"],
  ["py", "python"],
  ["yaml", "yaml"],
  ["yml", "yaml"],
  ["sh", "bash"],
  ["html", "markup"],
  ["md", "markup"],
]);

export function languageOf(path: string): string {
  const name = baseName(path);
  const dot = name.lastIndexOf(".");
  if (dot < 0) return "typescript";
  return LANGUAGES.get(name.slice(dot + 1).toLowerCase()) ?? "typescript";
}
