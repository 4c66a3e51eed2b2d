import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { resetEngineState } from "../engine/testSupport";
import { useProjectStore } from "../platform/projectStore";
import {
  HISTORY_LIMIT,
  SUPPRESS_PUSH_MS,
  historyInDirection,
  installNavigationRecording,
  useNavigationStore,
  type Destination,
} from "./navigationStore";
import { useQuarvelViewStore } from "./quarvelViewStore";

const initial = useNavigationStore.getState();
const project = (id: string): Destination => ({ kind: "project", id });
const select = (id: string) => useProjectStore.getState().setSelectedProject(id);
const nav = () => useNavigationStore.getState();

let stop: () => void;

beforeEach(() => {
  vi.useFakeTimers();
  resetEngineState();
  useProjectStore.setState({ selectedProjectId: null });
  useQuarvelViewStore.setState({ isOpen: false });
  useNavigationStore.setState(initial, true);
  stop = installNavigationRecording();
});

afterEach(() => {
  stop();
  vi.useRealTimers();
});

describe("navigation history", () => {
  it("drops the forward entries when a new destination follows two steps back", () => {
    for (const id of ["A", "B", "C"]) select(id);
    nav().back();
    vi.advanceTimersByTime(SUPPRESS_PUSH_MS);
    nav().back();
    vi.advanceTimersByTime(SUPPRESS_PUSH_MS);
    expect(useProjectStore.getState().selectedProjectId).toBe("A");
    select("D");
    expect(nav().history).toEqual([project("A"), project("D")]);
    expect(nav().index).toBe(1);
    nav().forward();
    expect(nav().index).toBe(1);
  });

  it("records one entry for the same destination twice and drops the oldest past the limit", () => {
    nav()._push(project("p0"));
    nav()._push(project("p0"));
    expect(nav().history).toHaveLength(1);
    for (let i = 1; i <= HISTORY_LIMIT; i += 1) nav()._push(project(`p${i}`));
    expect(nav().history).toHaveLength(HISTORY_LIMIT);
    expect(nav().history[0]).toEqual(project("p1"));
    expect(nav().index).toBe(HISTORY_LIMIT - 1);
  });

  it("does not record its own steps, and records again once the jump has settled", () => {
    select("A");
    select("B");
    nav().back();
    expect(nav().suppressPush).toBe(true);
    expect(nav().history).toHaveLength(2);
    expect(nav().index).toBe(0);
    vi.advanceTimersByTime(SUPPRESS_PUSH_MS);
    expect(nav().suppressPush).toBe(false);
    useQuarvelViewStore.getState().open();
    expect(nav().history).toEqual([project("A"), { kind: "quarvel" }]);
  });

  it("treats the Quarvel view as one destination and leaves it when stepping to a project", () => {
    select("A");
    useQuarvelViewStore.getState().open();
    useQuarvelViewStore.getState().close();
    useQuarvelViewStore.getState().open();
    expect(nav().history).toEqual([
      project("A"),
      { kind: "quarvel" },
      project("A"),
      { kind: "quarvel" },
    ]);
    nav().jumpTo(0);
    expect(useQuarvelViewStore.getState().isOpen).toBe(false);
    expect(useProjectStore.getState().selectedProjectId).toBe("A");
  });

  it.each([
    ["below the range", -1],
    ["the current entry", 1],
    ["past the end", 2],
  ])("ignores a jump to %s", (_name, target) => {
    select("A");
    select("B");
    nav().jumpTo(target);
    expect(nav().index).toBe(1);
    expect(nav().suppressPush).toBe(false);
  });
});

describe("history menus", () => {
  const history = Array.from({ length: 14 }, (_, i) => project(`p${i}`));

  it.each([
    [
      "back from the end: the ten nearest, nearest first",
      13,
      "back",
      [12, 11, 10, 9, 8, 7, 6, 5, 4, 3],
    ],
    ["forward from the end: nothing", 13, "forward", []],
    ["forward from the middle", 11, "forward", [12, 13]],
    ["back from the start: nothing", 0, "back", []],
  ] as const)("%s", (_name, index, direction, expected) => {
    expect(historyInDirection(history, index, direction).map((entry) => entry.index)).toEqual(
      expected,
    );
  });
});
