// The one place that knows where the platform tokens live, so moving them to
// another store later touches only this module.
import { readKey, removeKey, writeKey } from "./storage";

export const TOKEN_KEY = "norb_token";
export const REFRESH_TOKEN_KEY = "norb_refresh_token";

/** The stored platform access token, or null when signed out or unreadable. */
export function getStoredToken(): string | null {
  const token = readKey(TOKEN_KEY);
  return token === null || token === "" ? null : token;
}

export function getStoredRefreshToken(): string | null {
  const token = readKey(REFRESH_TOKEN_KEY);
  return token === null || token === "" ? null : token;
}

export function storeTokens(token: string, refreshToken: string | null): void {
  writeKey(TOKEN_KEY, token);
  if (refreshToken !== null) writeKey(REFRESH_TOKEN_KEY, refreshToken);
}

export function clearStoredTokens(): void {
  removeKey(TOKEN_KEY);
  removeKey(REFRESH_TOKEN_KEY);
}
