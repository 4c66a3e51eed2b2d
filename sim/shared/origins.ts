/** Origin the desktop app serves its UI from. */
export const APP_ORIGIN = "norb-app://localhost";

function normalize(origin: string): string {
  return origin.trim().replace(/\/+$/, "").toLowerCase();
}

/** The app origin plus any extra origins from a comma list (e.g. the Vite dev server). */
export function originList(extra: string | undefined): string[] {
  const list = [APP_ORIGIN];
  for (const item of (extra ?? "").split(",")) {
    const o = normalize(item);
    if (o && !list.includes(o)) list.push(o);
  }
  return list;
}

export class OriginPolicy {
  private readonly allowed: Set<string>;

  constructor(origins: readonly string[]) {
    this.allowed = new Set(origins.map(normalize));
  }

  allows(origin: string | undefined): boolean {
    return origin !== undefined && this.allowed.has(normalize(origin));
  }

  /** Adds origins at run time (a server's own origin once its port is known). */
  add(origin: string): void {
    this.allowed.add(normalize(origin));
  }

  list(): string[] {
    return [...this.allowed];
  }
}
