// Terminal layout per project, kept in storage. This holds the state the
// Engine link drives; the pane and stage views add the editing actions.
import { create } from "zustand";
import { readJsonKey, writeJsonKey } from "../platform/storage";

export interface TerminalPane {
  id: string;
  cwd?: string;
  initialCommand?: string;
  flex: number;
  title?: string;
}

export interface TerminalGroup {
  id: string;
  title: string;
  panes: TerminalPane[];
}

export interface ProjectTerminals {
  open: boolean;
  groups: TerminalGroup[];
  activeGroupId: string | null;
  /** "agent:dev" selects the developer agent's read-only instance. */
  activePaneId: string | null;
}

export const AGENT_PANE_ID = "agent:dev";
export const TERMINALS_KEY = "norb_terminals";

export interface TerminalState {
  projectId: string | null;
  byProject: Record<string, ProjectTerminals>;
  mounted: Record<string, true>;
  loadForProject: (id: string) => void;
  focusAgentInstance: () => void;
  clearAgentFocus: () => void;
  setPaneTitle: (paneId: string, title: string) => void;
  /** Runs `command` in a new terminal pane in `cwd`. A stub until the terminal panes land. */
  runCommand: (command: string, cwd: string | null) => void;
}

export function emptyProjectTerminals(): ProjectTerminals {
  return { open: false, groups: [], activeGroupId: null, activePaneId: null };
}

// New group and pane numbers continue after the largest stored ones.
export const terminalCounters = { group: 0, pane: 0 };

function idNumber(id: string): number {
  const n = Number(id.slice(id.lastIndexOf("-") + 1));
  return Number.isFinite(n) ? n : 0;
}

function readProject(value: unknown): ProjectTerminals {
  const record = (value !== null && typeof value === "object" ? value : {}) as Record<
    string,
    unknown
  >;
  const groups: TerminalGroup[] = [];
  for (const rawGroup of Array.isArray(record.groups) ? record.groups : []) {
    const g = (rawGroup ?? {}) as Record<string, unknown>;
    const panes: TerminalPane[] = (Array.isArray(g.panes) ? g.panes : []).map((rawPane) => {
      const p = (rawPane ?? {}) as Record<string, unknown>;
      const pane: TerminalPane = {
        id: String(p.id ?? ""),
        flex: typeof p.flex === "number" ? p.flex : 1,
      };
      if (typeof p.cwd === "string") pane.cwd = p.cwd;
      terminalCounters.pane = Math.max(terminalCounters.pane, idNumber(pane.id));
      return pane;
    });
    if (panes.length === 0) continue;
    const id = String(g.id ?? "");
    terminalCounters.group = Math.max(terminalCounters.group, idNumber(id));
    groups.push({ id, title: String(g.title ?? ""), panes });
  }
  const first = groups[0];
  const activeGroup = groups.find((g) => g.id === record.activeGroupId) ?? first;
  const paneKnown = groups.some((g) => g.panes.some((p) => p.id === record.activePaneId));
  return {
    open: record.open === true && groups.length > 0,
    groups,
    activeGroupId: activeGroup?.id ?? null,
    activePaneId: paneKnown ? (record.activePaneId as string) : (activeGroup?.panes[0]?.id ?? null),
  };
}

function readStored(): Pick<TerminalState, "projectId" | "byProject" | "mounted"> {
  const stored = readJsonKey(TERMINALS_KEY);
  const record = (stored !== null && typeof stored === "object" ? stored : {}) as Record<
    string,
    unknown
  >;
  const byProject: Record<string, ProjectTerminals> = {};
  const rawProjects = record.byProject;
  if (rawProjects !== null && typeof rawProjects === "object") {
    for (const [id, value] of Object.entries(rawProjects)) byProject[id] = readProject(value);
  }
  const projectId = typeof record.projectId === "string" ? record.projectId : null;
  return { projectId, byProject, mounted: projectId ? { [projectId]: true } : {} };
}

function writeStored(projectId: string | null, byProject: Record<string, ProjectTerminals>): void {
  const out: Record<string, unknown> = {};
  for (const [id, value] of Object.entries(byProject)) {
    const firstPane = value.groups[0]?.panes[0]?.id ?? null;
    out[id] = {
      open: value.open,
      activeGroupId: value.activeGroupId,
      activePaneId: value.activePaneId === AGENT_PANE_ID ? firstPane : value.activePaneId,
      groups: value.groups.map((g) => ({
        id: g.id,
        title: g.title,
        panes: g.panes.map((p) => ({ id: p.id, cwd: p.cwd, flex: p.flex })),
      })),
    };
  }
  writeJsonKey(TERMINALS_KEY, { projectId, byProject: out });
}

export const useTerminalStore = create<TerminalState>()((set, get) => {
  const changeCurrent = (change: (value: ProjectTerminals) => ProjectTerminals) => {
    const { projectId, byProject } = get();
    if (projectId === null) return;
    const current = byProject[projectId] ?? emptyProjectTerminals();
    const next = change(current);
    if (next === current) return;
    const updated = { ...byProject, [projectId]: next };
    set({ byProject: updated });
    writeStored(projectId, updated);
  };
  return {
    ...readStored(),
    loadForProject: (id) => {
      const state = get();
      const byProject =
        id in state.byProject
          ? state.byProject
          : { ...state.byProject, [id]: emptyProjectTerminals() };
      set({ projectId: id, byProject, mounted: { ...state.mounted, [id]: true } });
      writeStored(id, byProject);
    },
    focusAgentInstance: () =>
      changeCurrent((value) =>
        value.activePaneId === AGENT_PANE_ID ? value : { ...value, activePaneId: AGENT_PANE_ID },
      ),
    clearAgentFocus: () =>
      changeCurrent((value) => {
        if (value.activePaneId !== AGENT_PANE_ID) return value;
        const group = value.groups.find((g) => g.id === value.activeGroupId) ?? value.groups[0];
        return {
          ...value,
          activeGroupId: group?.id ?? null,
          activePaneId: group?.panes[0]?.id ?? null,
        };
      }),
    runCommand: (command, cwd) => {
      // Stub: there is no pane view yet to start a shell with the command.
      console.warn("[terminal] runCommand is a stub until the terminal panes land", {
        command,
        cwd,
      });
    },
    setPaneTitle: (paneId, title) =>
      set((state) => {
        const byProject: Record<string, ProjectTerminals> = {};
        for (const [id, value] of Object.entries(state.byProject)) {
          byProject[id] = {
            ...value,
            groups: value.groups.map((g) => ({
              ...g,
              panes: g.panes.map((p) => (p.id === paneId ? { ...p, title } : p)),
            })),
          };
        }
        return { byProject };
      }),
  };
});
