import { createHash } from "node:crypto";
import type { Log } from "../../shared/log";

export type AccountCheck =
  | { kind: "ok"; email: string | null }
  | { kind: "unauthorized" }
  /** The platform could not be asked; the Engine carries on rather than lock the user out. */
  | { kind: "unavailable" };

const CACHE_MS = 30_000;

/** Asks the platform who a token belongs to (`GET /auth/me`), caching answers briefly. */
export class AccountVerifier {
  private readonly cache = new Map<string, { at: number; result: AccountCheck }>();

  constructor(
    private readonly platformUrl: string | undefined,
    private readonly log: Log,
  ) {}

  get enabled(): boolean {
    return this.platformUrl !== undefined;
  }

  async check(token: string): Promise<AccountCheck> {
    if (!this.platformUrl) return { kind: "unavailable" };
    // Tokens are keyed by their hash so the cache never holds them in the clear.
    const key = createHash("sha256").update(token).digest("hex");
    const hit = this.cache.get(key);
    if (hit && Date.now() - hit.at < CACHE_MS) return hit.result;
    let result: AccountCheck;
    try {
      const res = await fetch(`${this.platformUrl}/auth/me`, {
        headers: { Authorization: `Bearer ${token}` },
        signal: AbortSignal.timeout(3000),
      });
      if (res.status === 401 || res.status === 403) result = { kind: "unauthorized" };
      else if (!res.ok) result = { kind: "unavailable" };
      else {
        const body = (await res.json()) as { user?: { email?: unknown } };
        const email = typeof body.user?.email === "string" ? body.user.email : null;
        result = { kind: "ok", email };
      }
    } catch (err) {
      this.log(`platform check failed: ${(err as Error).message}`);
      result = { kind: "unavailable" };
    }
    if (result.kind !== "unavailable") this.cache.set(key, { at: Date.now(), result });
    return result;
  }
}

/** "d***@example.com": enough to recognise an address without showing it. */
export function maskEmail(email: string): string {
  const at = email.indexOf("@");
  if (at < 1) return "***";
  return `${email[0]}***${email.slice(at)}`;
}
