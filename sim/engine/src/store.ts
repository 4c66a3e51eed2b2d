import fs from "node:fs";
import path from "node:path";
import type { Log } from "../../shared/log";
import { readJson, writeJson } from "./jsonfile";
import { emptyState, type ProjectRecord, type ProjectState, type StoredMessage } from "./types";

interface ProjectsFile {
  version: 1;
  projects: ProjectRecord[];
}

/**
 * Projects, their messages and their build state, kept as JSON files under
 * `<data dir>/store/` and cached in memory. Every change is written at once.
 */
export class Store {
  private readonly root: string;
  private projects: ProjectRecord[] = [];
  private readonly messageCache = new Map<string, StoredMessage[]>();
  private readonly stateCache = new Map<string, ProjectState>();

  constructor(
    dataDir: string,
    private readonly log: Log,
  ) {
    this.root = path.join(dataDir, "store");
    fs.mkdirSync(this.root, { recursive: true });
    const file = readJson<ProjectsFile>(
      this.projectsFile(),
      () => ({ version: 1, projects: [] }),
      log,
    );
    this.projects = Array.isArray(file.projects) ? file.projects : [];
  }

  private projectsFile(): string {
    return path.join(this.root, "projects.json");
  }

  /** Folder of one project's files; ids are made here, never taken from a request as a path. */
  private projectDir(id: string): string {
    return path.join(this.root, "projects", id);
  }

  /** The project folder the stand-in's agents write into and file reads are answered from. */
  workspaceDir(id: string): string {
    return path.join(this.projectDir(id), "workspace");
  }

  /** A file of the project's own data beside its messages and state. */
  projectFile(id: string, name: string): string {
    return path.join(this.projectDir(id), name);
  }

  /** A file of the local user's data, shared by every project. */
  userFile(name: string): string {
    return path.join(this.root, name);
  }

  /** Where the Engine keeps downloaded installers of new versions. */
  updatesDir(): string {
    return path.join(path.dirname(this.root), "updates");
  }

  /** Where files the user attached to a project's chat are kept. */
  uploadDir(id: string): string {
    return path.join(this.projectDir(id), "uploads");
  }

  private saveProjects(): void {
    writeJson(this.projectsFile(), { version: 1, projects: this.projects });
  }

  listProjects(): ProjectRecord[] {
    return [...this.projects];
  }

  getProject(id: string): ProjectRecord | undefined {
    return this.projects.find((p) => p.id === id);
  }

  addProject(record: ProjectRecord): void {
    this.projects.unshift(record);
    this.saveProjects();
  }

  updateProject(id: string, fields: Partial<Omit<ProjectRecord, "id">>): ProjectRecord {
    const index = this.projects.findIndex((p) => p.id === id);
    const current = this.projects[index];
    if (!current) throw new Error(`unknown project ${id}`);
    const next = { ...current, ...fields };
    this.projects[index] = next;
    this.saveProjects();
    return next;
  }

  deleteProject(id: string): void {
    if (!this.getProject(id)) return;
    this.projects = this.projects.filter((p) => p.id !== id);
    this.saveProjects();
    this.messageCache.delete(id);
    this.stateCache.delete(id);
    fs.rmSync(this.projectDir(id), { recursive: true, force: true });
  }

  messages(id: string): StoredMessage[] {
    let list = this.messageCache.get(id);
    if (!list) {
      const loaded = readJson<unknown>(
        path.join(this.projectDir(id), "messages.json"),
        () => [],
        this.log,
      );
      list = Array.isArray(loaded) ? (loaded as StoredMessage[]) : [];
      this.messageCache.set(id, list);
    }
    return list;
  }

  private saveMessages(id: string): void {
    writeJson(path.join(this.projectDir(id), "messages.json"), this.messages(id));
  }

  addMessage(id: string, message: StoredMessage): void {
    this.messages(id).push(message);
    this.saveMessages(id);
  }

  /** Applies `change` to the stored messages in place and saves them when it reports a change. */
  changeMessages(id: string, change: (list: StoredMessage[]) => boolean): void {
    if (change(this.messages(id))) this.saveMessages(id);
  }

  removeMessage(id: string, messageId: string): boolean {
    const list = this.messages(id);
    const index = list.findIndex((m) => m.id === messageId);
    if (index < 0) return false;
    list.splice(index, 1);
    this.saveMessages(id);
    return true;
  }

  state(id: string): ProjectState {
    let state = this.stateCache.get(id);
    if (!state) {
      const loaded = readJson<Partial<ProjectState>>(
        path.join(this.projectDir(id), "state.json"),
        () => ({}),
        this.log,
      );
      state = { ...emptyState(), ...loaded };
      this.stateCache.set(id, state);
    }
    return state;
  }

  updateState(id: string, change: (state: ProjectState) => void): ProjectState {
    const state = this.state(id);
    change(state);
    writeJson(path.join(this.projectDir(id), "state.json"), state);
    return state;
  }
}
