import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  accountScope,
  eachAccountEnd,
  endAccount,
  endAllScopes,
  endProject,
  projectScope,
  runScope,
  Scope,
  slotKey,
  snapshotScope,
  startRun,
  startSnapshot,
} from "./scopes";

beforeEach(() => {
  vi.useFakeTimers();
  endAllScopes();
});
afterEach(() => vi.useRealTimers());

describe("a scope", () => {
  it("ends its timers, intervals, listeners and children, once", () => {
    const scope = new Scope("test");
    const child = new Scope("child", scope);
    const fired: string[] = [];
    scope.timeout(100, () => fired.push("timeout"));
    scope.interval(50, () => fired.push("interval"));
    child.timeout(100, () => fired.push("child"));
    const ended = vi.fn();
    scope.onEnd(ended);
    const listener = vi.fn();
    window.addEventListener("resize", listener, { signal: scope.signal });
    vi.advanceTimersByTime(60);
    scope.end();
    scope.end();
    vi.advanceTimersByTime(1000);
    window.dispatchEvent(new Event("resize"));
    expect(fired).toEqual(["interval"]);
    expect(ended).toHaveBeenCalledTimes(1);
    expect(child.ended).toBe(true);
    expect(listener).not.toHaveBeenCalled();
  });

  it("a timer cancelled or fired leaves nothing behind; one started after the end never runs", () => {
    const scope = new Scope("test");
    const run = vi.fn();
    scope.timeout(10, run)();
    vi.advanceTimersByTime(20);
    scope.end();
    scope.timeout(10, run);
    scope.onEnd(() => run("at once"));
    vi.advanceTimersByTime(20);
    expect(run.mock.calls).toEqual([["at once"]]);
  });

  it("a failing disposal is logged and the rest still end", () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const scope = new Scope("test");
    const after = vi.fn();
    scope.onEnd(() => {
      throw new Error("boom");
    });
    scope.onEnd(after);
    scope.end();
    expect(after).toHaveBeenCalled();
    expect(error).toHaveBeenCalled();
    error.mockRestore();
  });
});

describe("the window's scopes", () => {
  const TABLE = slotKey(() => ({ n: 0 }));

  it("a project switch ends the snapshot and the runs; the next project starts with fresh slots", () => {
    const project = projectScope();
    const snapshot = snapshotScope();
    const run = runScope("dev");
    project.slot(TABLE).n = 1;
    endProject();
    expect([project.ended, snapshot.ended, run.ended]).toEqual([true, true, true]);
    expect(projectScope().slot(TABLE).n).toBe(0);
    expect(runScope("dev").ended).toBe(false);
  });

  it("a new snapshot ends the runs but not the project; a new run ends only its agent's last one", () => {
    const project = projectScope();
    const dev = runScope("dev");
    const designer = runScope("designer");
    startRun("dev");
    expect([dev.ended, designer.ended]).toEqual([true, false]);
    startSnapshot();
    expect(designer.ended).toBe(true);
    expect(project.ended).toBe(false);
  });

  it("the account ends on its own; the project stays", () => {
    const reset = vi.fn();
    eachAccountEnd(reset);
    const account = accountScope();
    const project = projectScope();
    endAccount();
    expect(account.ended).toBe(true);
    expect(project.ended).toBe(false);
    expect(reset).toHaveBeenCalledTimes(1);
    endAccount();
    expect(reset).toHaveBeenCalledTimes(2);
  });
});
