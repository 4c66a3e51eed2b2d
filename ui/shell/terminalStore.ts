// Terminal layout per project, kept in storage: groups of side-by-side panes,
// which one is active, and whether the panel shows.
import { create } from "zustand";
import { readJsonKey, writeJsonKey } from "../platform/storage";
import { useDevStore } from "../workspace/devStore";
import { windowLabel } from "./host";
import { dropScrollback, pruneScrollback } from "./terminalScrollback";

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
  /** Runs `command` in a new terminal pane in `cwd`. */
  runCommand: (command: string, cwd: string | null) => void;
  openPanel: (options?: { cwd?: string | null }) => void;
  closePanel: () => void;
  togglePanel: (options?: { cwd?: string | null }) => void;
  addTerminal: (cwd: string | null, initialCommand?: string) => void;
  splitActive: (cwd: string | null) => void;
  splitGroup: (groupId: string, cwd: string | null) => void;
  setActiveGroup: (groupId: string) => void;
  setActivePane: (paneId: string) => void;
  focusPane: (groupId: string, paneId: string) => void;
  setSplitFlex: (
    groupId: string,
    leftId: string,
    leftFlex: number,
    rightId: string,
    rightFlex: number,
  ) => void;
  killPane: (paneId: string) => void;
  killGroup: (groupId: string) => void;
}

export const MIN_PANE_FLEX = 0.15;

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
  // Saved screen text of panes that no longer exist must not reach a new pane
  // that happens to get the same id.
  if (ownsTerminalState()) {
    pruneScrollback(
      new Set(
        Object.values(byProject).flatMap((value) =>
          value.groups.flatMap((g) => g.panes.map((p) => p.id)),
        ),
      ),
    );
  }
  return { projectId, byProject, mounted: projectId ? { [projectId]: true } : {} };
}

/**
 * Only the main window shows panes, so only it keeps the stored layout and screen text. The
 * other windows read the layout at their load; writing their stale copy back would lose the
 * panes opened since.
 */
export function ownsTerminalState(): boolean {
  return windowLabel() === "main";
}

function writeStored(projectId: string | null, byProject: Record<string, ProjectTerminals>): void {
  if (!ownsTerminalState()) return;
  const out: Record<string, unknown> = {};
  for (const [id, value] of Object.entries(byProject)) {
    // The agent instance is not stored: the active group's pane takes its place, so that the
    // active pane is one the reload shows.
    const activeGroup = value.groups.find((g) => g.id === value.activeGroupId) ?? value.groups[0];
    out[id] = {
      open: value.open,
      activeGroupId: value.activeGroupId,
      activePaneId:
        value.activePaneId === AGENT_PANE_ID
          ? (activeGroup?.panes[0]?.id ?? null)
          : value.activePaneId,
      groups: value.groups.map((g) => ({
        id: g.id,
        title: g.title,
        panes: g.panes.map((p) => ({ id: p.id, cwd: p.cwd, flex: p.flex })),
      })),
    };
  }
  writeJsonKey(TERMINALS_KEY, { projectId, byProject: out });
}

function newPane(cwd: string | null | undefined, initialCommand?: string): TerminalPane {
  terminalCounters.pane += 1;
  const pane: TerminalPane = { id: `pane-${terminalCounters.pane}`, flex: 1 };
  if (cwd) pane.cwd = cwd;
  if (initialCommand !== undefined) pane.initialCommand = initialCommand;
  return pane;
}

function newGroup(pane: TerminalPane): TerminalGroup {
  terminalCounters.group += 1;
  const n = terminalCounters.group;
  return { id: `group-${n}`, title: `Terminal ${n}`, panes: [pane] };
}

function withNewGroup(value: ProjectTerminals, pane: TerminalPane): ProjectTerminals {
  const group = newGroup(pane);
  return {
    ...value,
    groups: [...value.groups, group],
    activeGroupId: group.id,
    activePaneId: pane.id,
  };
}

function showShellTab(): void {
  useDevStore.getState().setDevActiveTab("shell", false);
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
      const byProject = Object.hasOwn(state.byProject, id)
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
      if (get().projectId === null) return;
      showShellTab();
      changeCurrent((value) => ({ ...withNewGroup(value, newPane(cwd, command)), open: true }));
    },
    openPanel: (options) => {
      if (get().projectId === null) return;
      showShellTab();
      changeCurrent((value) => {
        const next = value.groups.length === 0 ? withNewGroup(value, newPane(options?.cwd)) : value;
        return next.open ? next : { ...next, open: true };
      });
    },
    closePanel: () => changeCurrent((value) => (value.open ? { ...value, open: false } : value)),
    togglePanel: (options) => {
      const { projectId, byProject } = get();
      if (projectId !== null && byProject[projectId]?.open === true) get().closePanel();
      else get().openPanel(options);
    },
    addTerminal: (cwd, initialCommand) =>
      changeCurrent((value) => withNewGroup(value, newPane(cwd, initialCommand))),
    splitActive: (cwd) => {
      const { projectId, byProject } = get();
      const active = projectId !== null ? byProject[projectId]?.activeGroupId : null;
      if (active) get().splitGroup(active, cwd);
      else get().addTerminal(cwd);
    },
    splitGroup: (groupId, cwd) =>
      changeCurrent((value) => {
        if (!value.groups.some((g) => g.id === groupId)) return value;
        const pane = newPane(cwd);
        return {
          ...value,
          groups: value.groups.map((g) =>
            g.id === groupId ? { ...g, panes: [...g.panes, pane] } : g,
          ),
          activeGroupId: groupId,
          activePaneId: pane.id,
        };
      }),
    setActiveGroup: (groupId) =>
      changeCurrent((value) => {
        const group = value.groups.find((g) => g.id === groupId);
        if (!group) return value;
        return { ...value, activeGroupId: group.id, activePaneId: group.panes[0]?.id ?? null };
      }),
    setActivePane: (paneId) =>
      changeCurrent((value) =>
        value.activePaneId === paneId ? value : { ...value, activePaneId: paneId },
      ),
    focusPane: (groupId, paneId) =>
      changeCurrent((value) =>
        value.activeGroupId === groupId && value.activePaneId === paneId
          ? value
          : { ...value, activeGroupId: groupId, activePaneId: paneId },
      ),
    setSplitFlex: (groupId, leftId, leftFlex, rightId, rightFlex) =>
      changeCurrent((value) => ({
        ...value,
        groups: value.groups.map((g) =>
          g.id !== groupId
            ? g
            : {
                ...g,
                panes: g.panes.map((p) =>
                  p.id === leftId
                    ? { ...p, flex: Math.max(MIN_PANE_FLEX, leftFlex) }
                    : p.id === rightId
                      ? { ...p, flex: Math.max(MIN_PANE_FLEX, rightFlex) }
                      : p,
                ),
              },
        ),
      })),
    killPane: (paneId) => {
      const { projectId, byProject } = get();
      const value = projectId !== null ? byProject[projectId] : undefined;
      if (!value?.groups.some((g) => g.panes.some((p) => p.id === paneId))) return;
      changeCurrent((current) => {
        const groups = current.groups
          .map((g) => ({ ...g, panes: g.panes.filter((p) => p.id !== paneId) }))
          .filter((g) => g.panes.length > 0);
        const activeGroup = groups.find((g) => g.id === current.activeGroupId);
        let { activeGroupId, activePaneId } = current;
        if (activeGroup) {
          if (activePaneId === paneId) activePaneId = activeGroup.panes[0]?.id ?? null;
        } else {
          const last = groups[groups.length - 1];
          activeGroupId = last?.id ?? null;
          activePaneId = last?.panes[0]?.id ?? null;
        }
        return { open: current.open && groups.length > 0, groups, activeGroupId, activePaneId };
      });
      dropScrollback([paneId]);
    },
    killGroup: (groupId) => {
      const { projectId, byProject } = get();
      const value = projectId !== null ? byProject[projectId] : undefined;
      const index = value?.groups.findIndex((g) => g.id === groupId) ?? -1;
      if (value === undefined || index < 0) return;
      const killedIds = value.groups[index]?.panes.map((p) => p.id) ?? [];
      changeCurrent((current) => {
        const groups = current.groups.filter((g) => g.id !== groupId);
        let { activeGroupId, activePaneId } = current;
        if (activeGroupId === groupId) {
          const before = groups[Math.min(Math.max(index - 1, 0), groups.length - 1)];
          activeGroupId = before?.id ?? null;
          activePaneId = before?.panes[0]?.id ?? null;
        }
        return { open: current.open && groups.length > 0, groups, activeGroupId, activePaneId };
      });
      dropScrollback(killedIds);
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
