import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { consoleArgText, startConsoleCapture } from "./consoleCapture";
import { DEBUG_LOG_LIMIT, useDebugLogStore } from "./debugLogStore";

const tick = () => Promise.resolve();

describe("console capture", () => {
  let stop: () => void;
  let errorSpy: ReturnType<typeof vi.fn<(...args: unknown[]) => void>>;
  let warnSpy: ReturnType<typeof vi.fn<(...args: unknown[]) => void>>;
  const fakeConsole = {} as Console;

  beforeEach(() => {
    useDebugLogStore.getState().clear();
    errorSpy = vi.fn<(...args: unknown[]) => void>();
    warnSpy = vi.fn<(...args: unknown[]) => void>();
    fakeConsole.error = errorSpy;
    fakeConsole.warn = warnSpy;
    stop = startConsoleCapture(fakeConsole);
  });
  afterEach(() => stop());

  it("keeps writing to the console and adds the entries in one microtask", async () => {
    fakeConsole.error("[WS] failed:", { code: 4001 }, 7);
    fakeConsole.warn("careful");
    expect(errorSpy).toHaveBeenCalledWith("[WS] failed:", { code: 4001 }, 7);
    expect(warnSpy).toHaveBeenCalledWith("careful");
    expect(useDebugLogStore.getState().entries).toHaveLength(0);
    await tick();
    const entries = useDebugLogStore.getState().entries;
    expect(entries.map((e) => [e.level, e.message, e.context])).toEqual([
      ["console", '[WS] failed: {"code":4001} 7', "console.error"],
      ["console", "careful", "console.warn"],
    ]);
  });

  it("never throws on values JSON cannot write", async () => {
    const circular: Record<string, unknown> = { name: "loop" };
    circular.self = circular;
    expect(() => fakeConsole.error("bad", circular, 10n)).not.toThrow();
    await tick();
    expect(useDebugLogStore.getState().entries[0]?.message).toBe("bad [object Object] 10");
  });

  it("installs once and restores the console", () => {
    const wrapped = fakeConsole.error;
    expect(startConsoleCapture(fakeConsole)).toBe(stop);
    expect(fakeConsole.error).toBe(wrapped);
    stop();
    expect(fakeConsole.error).toBe(errorSpy);
  });
});

describe("console argument text", () => {
  it.each([
    ["text", "text"],
    [undefined, "undefined"],
    [null, "null"],
    [[1, "a"], '[1,"a"]'],
    [Symbol("s"), "Symbol(s)"],
  ])("%s", (value, text) => {
    expect(consoleArgText(value)).toBe(text);
  });
});

describe("debug log", () => {
  it("drops the oldest entry past the limit", () => {
    useDebugLogStore.getState().clear();
    const { addEntry } = useDebugLogStore.getState();
    for (let i = 0; i <= DEBUG_LOG_LIMIT; i += 1) addEntry("info", `entry ${i}`);
    const entries = useDebugLogStore.getState().entries;
    expect(entries).toHaveLength(DEBUG_LOG_LIMIT);
    expect(entries[0]?.message).toBe("entry 1");
    expect(entries.at(-1)?.message).toBe(`entry ${DEBUG_LOG_LIMIT}`);
  });
});
