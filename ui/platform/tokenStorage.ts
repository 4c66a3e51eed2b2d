// The one place that knows where the platform tokens live. They are secrets,
// so they never sit in web storage: the host keeps them in the OS credential
// store, and this module holds them in memory for the window's synchronous
// readers. `loadTokens()` must settle before the Engine link opens.
import { invoke, isNativeHost } from "../shell/host";
import { readKey, removeKey } from "./storage";

export const TOKEN_KEY = "norb_token";
export const REFRESH_TOKEN_KEY = "norb_refresh_token";

type TokenKey = typeof TOKEN_KEY | typeof REFRESH_TOKEN_KEY;

const memory: Record<TokenKey, string | null> = { [TOKEN_KEY]: null, [REFRESH_TOKEN_KEY]: null };
/** Keys written or cleared in this window before the load finished: the load must not undo them. */
const touched = new Set<TokenKey>();
/**
 * Bumped by every write and every re-read of a key, so that a read answered late cannot
 * overwrite a newer value: only the latest read, with no write after it, applies.
 */
const generation: Record<TokenKey, number> = { [TOKEN_KEY]: 0, [REFRESH_TOKEN_KEY]: 0 };
let loading: Promise<void> | null = null;
/** Host writes run one after another, so a sign-out cannot land before the sign-in it follows. */
let persistChain: Promise<void> = Promise.resolve();
let unfinishedWrites = 0;

function usable(value: unknown): string | null {
  return typeof value === "string" && value !== "" ? value : null;
}

function persist(key: TokenKey, value: string | null): void {
  if (!isNativeHost()) return;
  const step = () =>
    (value === null
      ? invoke("credential_delete", { key })
      : invoke("credential_set", { key, value })
    ).then(
      () => undefined,
      (error: unknown) => console.warn(`[auth] could not save ${key}:`, String(error)),
    );
  unfinishedWrites += 1;
  persistChain = persistChain.then(step, step).finally(() => {
    unfinishedWrites -= 1;
  });
}

/** The value in the credential store, null when there is none, undefined when it cannot be read. */
async function readHostKey(key: TokenKey): Promise<string | null | undefined> {
  try {
    return usable(await invoke("credential_get", { key }));
  } catch (error) {
    console.warn(`[auth] could not read ${key}:`, String(error));
    return undefined;
  }
}

async function loadKey(key: TokenKey): Promise<void> {
  // Tokens an older version left in web storage move to the credential store once.
  const legacy = usable(readKey(key));
  if (legacy !== null) removeKey(key);
  const started = generation[key];
  const stored = (isNativeHost() ? await readHostKey(key) : null) ?? null;
  if (touched.has(key) || generation[key] !== started) return;
  if (stored === null && legacy !== null) {
    memory[key] = legacy;
    persist(key, legacy);
  } else {
    memory[key] = stored;
  }
}

/** Reads the tokens into memory once per window; later calls share the first load. */
export function loadTokens(): Promise<void> {
  loading ??= Promise.all([loadKey(TOKEN_KEY), loadKey(REFRESH_TOKEN_KEY)]).then(() => undefined);
  return loading;
}

/**
 * Reads `key` from the credential store again, after another window changed it.
 * Resolves true when the value held here changed. A failed read keeps the old value.
 */
export async function reloadStoredToken(key: string): Promise<boolean> {
  if (key !== TOKEN_KEY && key !== REFRESH_TOKEN_KEY) return false;
  if (!isNativeHost()) return false;
  generation[key] += 1;
  const started = generation[key];
  // This window's own writes land first, so the read cannot return what they replace.
  await persistChain;
  const stored = await readHostKey(key);
  if (stored === undefined || generation[key] !== started || memory[key] === stored) return false;
  memory[key] = stored;
  return true;
}

/** The stored platform access token, or null when signed out. */
export function getStoredToken(): string | null {
  return memory[TOKEN_KEY];
}

export function getStoredRefreshToken(): string | null {
  return memory[REFRESH_TOKEN_KEY];
}

function write(key: TokenKey, value: string | null): void {
  touched.add(key);
  generation[key] += 1;
  memory[key] = usable(value);
  persist(key, memory[key]);
}

/** Stores the access token, and the refresh token when one is given. */
export function storeTokens(token: string, refreshToken: string | null): void {
  write(TOKEN_KEY, token);
  if (refreshToken !== null) write(REFRESH_TOKEN_KEY, refreshToken);
}

export function clearStoredTokens(): void {
  write(TOKEN_KEY, null);
  write(REFRESH_TOKEN_KEY, null);
}

/** Resolves once every host write issued so far has finished (tests, closing). */
export function flushTokenWrites(): Promise<void> {
  return persistChain;
}

/** True while a write issued in this window has not reached the host yet. */
export function hasUnfinishedTokenWrites(): boolean {
  return unfinishedWrites > 0;
}

/** Forgets everything held in memory, as a fresh window would start (tests). */
export function resetTokenStorageForTesting(): void {
  memory[TOKEN_KEY] = null;
  memory[REFRESH_TOKEN_KEY] = null;
  touched.clear();
  generation[TOKEN_KEY] = 0;
  generation[REFRESH_TOKEN_KEY] = 0;
  loading = null;
  persistChain = Promise.resolve();
  unfinishedWrites = 0;
}
