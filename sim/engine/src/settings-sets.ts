import fs from "node:fs";
import path from "node:path";
import { isObj, type Obj } from "../../shared/validate";
import { HttpError, badRequest } from "../../shared/http";
import type { Log } from "../../shared/log";
import { readJson } from "./jsonfile";
import type { Store } from "./store";

/**
 * A project's configuration and its secrets: a schema of labelled, typed entries and their
 * values, kept per project in `config.json` and `secrets.json` (the latter readable by the
 * owner only). Secret values never go into a diff or a log.
 */
export type SetKind = "config" | "secrets";

export interface SchemaEntry {
  label: string;
  type: string;
  options?: string[];
  secret?: boolean;
  provisioned?: boolean;
}

export interface SettingsSet {
  schema: Record<string, SchemaEntry>;
  values: Record<string, unknown>;
}

export interface DiffItem {
  op: "add" | "change" | "remove";
  key: string;
  label: string;
  type: string;
  old_value: unknown;
  new_value: unknown;
  secret?: boolean;
  has_value?: boolean;
}

export interface SettingsDiff {
  adds: DiffItem[];
  changes: DiffItem[];
  removes: DiffItem[];
}

const TEXT_MAX = 10_000;

/** Writes through a temporary file, readable by the owner only. */
export function writePrivateJson(file: string, value: unknown): void {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  const tmp = `${file}.tmp-${process.pid}`;
  fs.writeFileSync(tmp, JSON.stringify(value, null, 1), { mode: 0o600 });
  fs.renameSync(tmp, file);
}

export class SettingsSets {
  private readonly cache = new Map<string, SettingsSet>();

  constructor(
    private readonly store: Store,
    private readonly log: Log,
  ) {}

  private file(projectId: string, kind: SetKind): string {
    return this.store.projectFile(projectId, `${kind}.json`);
  }

  get(projectId: string, kind: SetKind): SettingsSet {
    const id = `${projectId}/${kind}`;
    let set = this.cache.get(id);
    if (!set) {
      const loaded = readJson<unknown>(this.file(projectId, kind), () => ({}), this.log);
      set = {
        schema:
          isObj(loaded) && isObj(loaded.schema) ? (loaded.schema as SettingsSet["schema"]) : {},
        values: isObj(loaded) && isObj(loaded.values) ? loaded.values : {},
      };
      this.cache.set(id, set);
    }
    return set;
  }

  private save(projectId: string, kind: SetKind): void {
    writePrivateJson(this.file(projectId, kind), this.get(projectId, kind));
  }

  /** Stores one value the user typed; the key must be in the schema and the value fit its type. */
  setValue(projectId: string, kind: SetKind, key: string, value: unknown): void {
    const set = this.get(projectId, kind);
    const entry = Object.hasOwn(set.schema, key) ? set.schema[key] : undefined;
    if (!entry)
      throw new HttpError(404, `No ${kind === "config" ? "setting" : "secret"} named ${key}`);
    if (entry.provisioned) throw new HttpError(409, "This value is set up automatically");
    set.values[key] = checkValue(entry, value);
    this.save(projectId, kind);
  }

  /** An agent's write: adds or changes entries, removes keys, and answers the diff. */
  agentWrite(projectId: string, kind: SetKind, entries: Obj[], removeKeys: string[]): SettingsDiff {
    const set = this.get(projectId, kind);
    const diff: SettingsDiff = { adds: [], changes: [], removes: [] };
    const secrets = kind === "secrets";
    const item = (
      op: DiffItem["op"],
      key: string,
      entry: SchemaEntry,
      before: unknown,
      after: unknown,
    ) => {
      const secret = secrets && entry.secret === true;
      const shown = secrets
        ? { secret, has_value: hasValue(op === "remove" ? before : after) }
        : {};
      return {
        op,
        key,
        label: entry.label,
        type: entry.type,
        // A secret's value stays out of the diff; the card only says whether one is set.
        old_value: secret ? null : (before ?? null),
        new_value: secret ? null : (after ?? null),
        ...shown,
      };
    };
    for (const raw of entries) {
      const key = typeof raw.key === "string" ? raw.key : "";
      if (!key) throw new Error("settings entry without a key");
      const entry: SchemaEntry = {
        label: typeof raw.label === "string" ? raw.label : key,
        type: typeof raw.type === "string" ? raw.type : "text",
        ...(Array.isArray(raw.options)
          ? { options: raw.options.filter((o) => typeof o === "string") }
          : {}),
        ...(secrets && raw.secret === true ? { secret: true } : {}),
        ...(secrets && raw.provisioned === true ? { provisioned: true } : {}),
      };
      const existed = Object.hasOwn(set.schema, key);
      const before = existed ? set.values[key] : undefined;
      const after =
        raw.value !== undefined ? raw.value : existed ? before : defaultValue(entry, secrets);
      set.schema[key] = entry;
      set.values[key] = after;
      if (!existed) diff.adds.push(item("add", key, entry, undefined, after));
      else if (before !== after) diff.changes.push(item("change", key, entry, before, after));
    }
    for (const key of removeKeys) {
      if (!Object.hasOwn(set.schema, key)) continue;
      const entry = set.schema[key] as SchemaEntry;
      diff.removes.push(item("remove", key, entry, set.values[key], undefined));
      delete set.schema[key];
      delete set.values[key];
    }
    this.save(projectId, kind);
    return diff;
  }
}

const byStore = new WeakMap<Store, SettingsSets>();

/** The one set keeper of a store, shared by the HTTP routes and the scenario steps. */
export function settingsSetsOf(store: Store, log: Log): SettingsSets {
  let sets = byStore.get(store);
  if (!sets) {
    sets = new SettingsSets(store, log);
    byStore.set(store, sets);
  }
  return sets;
}

function hasValue(value: unknown): boolean {
  return value !== undefined && value !== null && value !== "";
}

function defaultValue(entry: SchemaEntry, secrets: boolean): unknown {
  // Secrets the user fills in start empty.
  if (secrets && (entry.type === "text" || entry.type === "number")) return "";
  switch (entry.type) {
    case "number":
      return 0;
    case "toggle":
      return false;
    case "dropdown":
      return entry.options?.[0] ?? "";
    case "color":
      return "#000000";
    default:
      return "";
  }
}

function checkValue(entry: SchemaEntry, value: unknown): unknown {
  switch (entry.type) {
    case "number":
      if (typeof value === "number" && Number.isFinite(value)) return value;
      if (typeof value === "string" && (entry.secret || value === "")) return value;
      throw badRequest(`${entry.label} must be a number`);
    case "toggle":
      if (typeof value === "boolean") return value;
      throw badRequest(`${entry.label} must be on or off`);
    case "dropdown":
      if (typeof value === "string" && (entry.options ?? []).includes(value)) return value;
      throw badRequest(`${entry.label} must be one of its choices`);
    case "text":
    case "color":
      if (typeof value === "string" && value.length <= TEXT_MAX) return value;
      throw badRequest(`${entry.label} must be text of at most ${TEXT_MAX} characters`);
    default:
      if (value === null || ["string", "number", "boolean"].includes(typeof value)) return value;
      throw badRequest(`${entry.label} must be text, a number or on/off`);
  }
}
