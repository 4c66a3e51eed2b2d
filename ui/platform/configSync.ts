// Loading and saving the project's configuration and secrets over the Engine's HTTP API.
// Every request names the project it was made for: an answer that arrives after the user
// moved to another project is dropped, and a save always goes to the project it was typed in.
import { api } from "./api";
import { useConfigStore } from "./configStore";
import type { ConfigSetState } from "./configSetStore";
import { useProjectStore } from "./projectStore";
import { useSecretsStore } from "./secretsStore";

export type ConfigSetKind = "config" | "secrets";

const TAG: Record<ConfigSetKind, string> = { config: "[Config]", secrets: "[Secrets]" };

export function configSetStore(kind: ConfigSetKind) {
  return kind === "config" ? useConfigStore : useSecretsStore;
}

function record(value: unknown): Record<string, unknown> {
  return value !== null && typeof value === "object" && !Array.isArray(value)
    ? (value as Record<string, unknown>)
    : {};
}

function reason(error: unknown): string {
  if (!(error instanceof Error)) return String(error);
  // A failed connection has no text of its own: the log names what failed underneath.
  return error.message !== "" ? error.message : `${error.name}: ${String(error.cause)}`;
}

const isSelected = (projectId: string) =>
  useProjectStore.getState().selectedProjectId === projectId;

const latestLoad: Record<ConfigSetKind, number> = { config: 0, secrets: 0 };

/** Fetches the set for `projectId`; only the newest answer for the still-selected project lands. */
export async function loadConfigSet(kind: ConfigSetKind, projectId: string): Promise<void> {
  const ticket = ++latestLoad[kind];
  try {
    const answer = record(
      await (kind === "config" ? api.getConfig(projectId) : api.getSecrets(projectId)),
    );
    if (ticket !== latestLoad[kind] || !isSelected(projectId)) return;
    configSetStore(kind).getState().setState(record(answer.values), record(answer.schema));
  } catch (error) {
    console.warn(`${TAG[kind]} Failed to load:`, reason(error));
  }
}

/**
 * Stores one value for `projectId`. Success flashes the key as saved; failure marks it as not
 * saved, so the row says so and its next change tries again. Resolves to whether it was stored.
 */
export async function saveConfigValue(
  kind: ConfigSetKind,
  projectId: string,
  key: string,
  value: unknown,
): Promise<boolean> {
  const store = (): ConfigSetState => configSetStore(kind).getState();
  try {
    await (kind === "config"
      ? api.setConfigValue(projectId, key, value)
      : api.setSecretValue(projectId, key, value));
    if (isSelected(projectId)) {
      store().valueSaved(key, value);
      store().flashSaved(key);
    }
    return true;
  } catch (error) {
    // The error text only: a secret's value never reaches a log.
    console.warn(`${TAG[kind]} Failed to save ${key}:`, reason(error));
    if (isSelected(projectId)) store().markUnsaved(key, value);
    return false;
  }
}
