// Lifetimes. Whatever belongs to something that ends (a timer, a listener, a
// pending request, a table entry, a flag) is registered with that thing's scope,
// and ending the scope ends all of it at once; nothing is reset by hand.
//
//   window    the page itself; never ends.
//   account   the signed-in account; ends at sign-out or when another account
//             signs in. Per-account stores empty themselves at its end
//             (`eachAccountEnd`).
//   project   the selected project; ends when another project (or none) is
//             selected. Per-project stores empty themselves at its end
//             (`eachProjectEnd`). Projects are the Engine's, on this machine:
//             one stays selected across a sign-out, so this scope sits beside
//             the account's, under the window, not inside it.
//   snapshot  the project as the Engine last described it; a new `project_state`
//             ends it and starts the next. Deferred steps of what is shown
//             (the snapshot install, pages, compaction holds) live here.
//   run       one agent run (main, dev, designer) inside the snapshot; ends when
//             the next run of that agent starts, or with its snapshot.
//
// A scope is an AbortController: listeners and requests take its `signal`,
// timers made through it are cleared when it aborts, and a child aborts with
// its parent. `slot` keeps a scope's own tables, made fresh for every scope.

export type RunAgent = "main" | "dev" | "designer";

/** A per-scope value: `make` builds it the first time a scope is asked for it. */
export interface SlotKey<T> {
  readonly make: () => T;
}

export function slotKey<T>(make: () => T): SlotKey<T> {
  return { make };
}

export class Scope {
  private readonly controller = new AbortController();
  private readonly slots = new Map<SlotKey<unknown>, unknown>();
  /** What ends with the scope, in the order it was registered. */
  private readonly disposers = new Set<() => void>();
  /** Leaves the parent's list when this scope ends first. */
  private leaveParent: () => void = () => undefined;

  constructor(
    readonly name: string,
    parent?: Scope,
  ) {
    if (parent === undefined) return;
    if (parent.ended) this.controller.abort();
    else this.leaveParent = parent.onEnd(() => this.end());
  }

  get signal(): AbortSignal {
    return this.controller.signal;
  }

  get ended(): boolean {
    return this.controller.signal.aborted;
  }

  /** Runs `dispose` when the scope ends (at once when it has ended already); the result unregisters it. */
  onEnd(dispose: () => void): () => void {
    if (this.ended) {
      dispose();
      return () => undefined;
    }
    this.disposers.add(dispose);
    return () => this.disposers.delete(dispose);
  }

  /** A timer that never fires after the scope ended; the result cancels it. */
  timeout(ms: number, run: () => void): () => void {
    if (this.ended) return () => undefined;
    const timer = setTimeout(() => {
      forget();
      run();
    }, ms);
    const forget = this.onEnd(() => clearTimeout(timer));
    return () => {
      clearTimeout(timer);
      forget();
    };
  }

  interval(ms: number, run: () => void): () => void {
    if (this.ended) return () => undefined;
    const timer = setInterval(run, ms);
    const forget = this.onEnd(() => clearInterval(timer));
    return () => {
      clearInterval(timer);
      forget();
    };
  }

  /** This scope's instance of `key`. */
  slot<T>(key: SlotKey<T>): T {
    if (!this.slots.has(key)) this.slots.set(key, key.make());
    return this.slots.get(key) as T;
  }

  end(): void {
    if (this.ended) return;
    this.controller.abort();
    this.leaveParent();
    const disposers = [...this.disposers];
    this.disposers.clear();
    for (const dispose of disposers) {
      try {
        dispose();
      } catch (error) {
        console.error(`[scope] ending ${this.name} failed:`, error);
      }
    }
  }
}

export const windowScope = new Scope("window");

const projectEndHooks: Array<() => void> = [];
const accountEndHooks: Array<() => void> = [];

let account = newAccount();
let project = newProject();
let snapshot = new Scope("snapshot", project);
const runs = new Map<RunAgent, Scope>();

function newAccount(): Scope {
  const scope = new Scope("account", windowScope);
  for (const hook of accountEndHooks) scope.onEnd(hook);
  return scope;
}

function newProject(): Scope {
  const scope = new Scope("project", windowScope);
  for (const hook of projectEndHooks) scope.onEnd(hook);
  return scope;
}

/** Runs `reset` at the end of every project scope: the store's per-project fields go with it. */
export function eachProjectEnd(reset: () => void): void {
  projectEndHooks.push(reset);
  project.onEnd(reset);
}

/** Runs `reset` at the end of every account scope. */
export function eachAccountEnd(reset: () => void): void {
  accountEndHooks.push(reset);
  account.onEnd(reset);
}

export const accountScope = (): Scope => account;
export const projectScope = (): Scope => project;
export const snapshotScope = (): Scope => snapshot;

/** The current run of `agent`, begun on first use when none is going. */
export function runScope(agent: RunAgent): Scope {
  const current = runs.get(agent);
  if (current !== undefined && !current.ended) return current;
  return startRun(agent);
}

/** Ends the current run of `agent` and begins the next. */
export function startRun(agent: RunAgent): Scope {
  runs.get(agent)?.end();
  const scope = new Scope(`run:${agent}`, snapshot);
  runs.set(agent, scope);
  return scope;
}

/** A new project snapshot: the last one's deferred steps and runs end. */
export function startSnapshot(): Scope {
  const old = snapshot;
  snapshot = new Scope("snapshot", project);
  old.end();
  return snapshot;
}

// The next scope is in place before the old one ends, so what its disposal
// starts belongs to the next.

/** The selected project changed. */
export function endProject(): void {
  const old = project;
  project = newProject();
  snapshot = new Scope("snapshot", project);
  old.end();
}

/** The account signed out, or another signed in. */
export function endAccount(): void {
  const old = account;
  account = newAccount();
  old.end();
}

/** Back to the window's first state (tests): account, project and runs end. */
export function endAllScopes(): void {
  endAccount();
  endProject();
}
