// What the change summary line and its list say, worked out from the changed files.
import type { ChangedFile } from "../devSummaryStore";

export const MAX_KIND_ICONS = 3;
export const MAX_AGENT_NAMES = 3;

const AGENT_NAMES: Record<string, string> = {
  dev: "Dev Agent",
  main: "Main Agent",
  planner: "Planner Agent",
};

export function agentDisplayName(agent: string): string {
  return Object.hasOwn(AGENT_NAMES, agent) ? (AGENT_NAMES[agent] as string) : agent;
}

/** The first file of each icon kind, up to `MAX_KIND_ICONS`, and how many kinds are left over. */
export function kindIcons(
  files: readonly ChangedFile[],
  kindOf: (path: string) => string,
): { shown: ChangedFile[]; more: number } {
  const firstOfKind = new Map<string, ChangedFile>();
  for (const file of files) {
    const kind = kindOf(file.path);
    if (!firstOfKind.has(kind)) firstOfKind.set(kind, file);
  }
  const all = [...firstOfKind.values()];
  return { shown: all.slice(0, MAX_KIND_ICONS), more: Math.max(0, all.length - MAX_KIND_ICONS) };
}

export interface SummaryTotals {
  linesAdded: number;
  linesRemoved: number;
  filesAdded: number;
  filesDeleted: number;
}

export function summaryTotals(files: readonly ChangedFile[]): SummaryTotals {
  const totals = { linesAdded: 0, linesRemoved: 0, filesAdded: 0, filesDeleted: 0 };
  for (const f of files) {
    totals.linesAdded += f.added;
    totals.linesRemoved += f.removed;
    if (f.status === "added") totals.filesAdded += 1;
    if (f.status === "deleted") totals.filesDeleted += 1;
  }
  return totals;
}

/** "Dev Agent, Main Agent" or, past three, "A, B, C, and 2 more". */
export function agentsText(agents: readonly string[]): { names: string; more: number } {
  const names = agents.slice(0, MAX_AGENT_NAMES).map(agentDisplayName).join(", ");
  return { names, more: Math.max(0, agents.length - MAX_AGENT_NAMES) };
}

export const filesWord = (count: number) => (count === 1 ? "file" : "files");

export interface FolderGroup {
  folder: string;
  files: ChangedFile[];
}

/** The folder part of a path, "(root)" for a file at the top. */
export function folderOf(path: string): string {
  const cut = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  return cut < 0 ? "(root)" : path.slice(0, cut);
}

/** Files grouped by folder, folders in order of their first file. */
export function groupByFolder(files: readonly ChangedFile[]): FolderGroup[] {
  const groups = new Map<string, ChangedFile[]>();
  for (const file of files) {
    const folder = folderOf(file.path);
    const list = groups.get(folder);
    if (list) list.push(file);
    else groups.set(folder, [file]);
  }
  return [...groups].map(([folder, list]) => ({ folder, files: list }));
}
