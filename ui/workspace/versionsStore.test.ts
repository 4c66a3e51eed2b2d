import { afterEach, describe, expect, it, vi } from "vitest";
import { resetEngineState } from "../engine/testSupport";
import { RESTORE_STALLED, useVersionsStore, type VersionsState } from "./versionsStore";

const store = () => useVersionsStore.getState();
type Step = (s: VersionsState) => void;

afterEach(() => {
  vi.useRealTimers();
  resetEngineState();
});

describe("rewind pending and overlay states", () => {
  it.each<{ name: string; steps: Step[]; expected: Partial<VersionsState> }>([
    {
      name: "a rewind sent clears the window error and waits",
      steps: [(s) => s.setWindowError("old"), (s) => s.beginRewind()],
      expected: { rewindPending: true, windowError: null },
    },
    {
      name: "an error ends the wait so the user can try again",
      steps: [(s) => s.beginRewind(), (s) => s.setWindowError("Stop the agents first.")],
      expected: { rewindPending: false, windowError: "Stop the agents first." },
    },
    {
      name: "each try starts from no progress, so old progress cannot close the window",
      steps: [(s) => s.setOverlayPct(45), (s) => s.beginRewind()],
      expected: { rewindPending: true, overlayPct: 0 },
    },
    {
      name: "progress only ever rises",
      steps: [(s) => s.startOverlay(""), (s) => s.setOverlayPct(40), (s) => s.setOverlayPct(20)],
      expected: { overlayActive: true, overlayPct: 40 },
    },
    {
      name: "a failure keeps the progress; dismissing puts everything back",
      steps: [
        (s) => s.startOverlay("p1"),
        (s) => s.setOverlayPct(60),
        (s) => s.failOverlay("Disk full"),
      ],
      expected: {
        overlayActive: true,
        overlayPct: 60,
        overlayError: "Disk full",
        rewindingTo: "p1",
      },
    },
    {
      name: "a lost link does not replace the Engine's own failure",
      steps: [(s) => s.startOverlay(""), (s) => s.failOverlay("Disk full"), (s) => s.linkLost()],
      expected: { overlayError: "Disk full" },
    },
    {
      name: "a lost link with no overlay changes nothing on screen",
      steps: [(s) => s.linkLost()],
      expected: { overlayActive: false, overlayError: null },
    },
  ])("$name", ({ steps, expected }) => {
    for (const step of steps) step(store());
    expect(store()).toMatchObject(expected);
  });

  it("dismissing the overlay returns it to rest", () => {
    store().startOverlay("p1");
    store().setOverlayPct(60);
    store().failOverlay("x");
    store().dismissOverlay();
    expect(store()).toMatchObject({
      overlayActive: false,
      overlayPct: 0,
      overlayError: null,
      rewindingTo: null,
    });
  });

  it("adds a landed point once", () => {
    store().addPoint({ id: "p1", title: "one" });
    store().addPoint({ id: "p1", title: "again" });
    expect(store().points).toEqual([{ id: "p1", title: "one" }]);
  });
});

describe("Git restore", () => {
  it("gives up after 45 s without news; a late result only sets the error", () => {
    vi.useFakeTimers();
    store().startRestore();
    vi.advanceTimersByTime(44_000);
    store().setRestoreProgress({ phase: "downloading", received: 1, total: 4 });
    vi.advanceTimersByTime(44_999);
    expect(store().restoring).toBe(true);
    vi.advanceTimersByTime(1);
    expect(store()).toMatchObject({ restoring: false, restoreError: RESTORE_STALLED });
    store().finishRestore(null);
    expect(store()).toMatchObject({ restoring: false, restoreError: null });
  });
});
