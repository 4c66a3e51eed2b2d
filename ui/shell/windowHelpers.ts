// Opening and focusing the secondary windows, and remembering where each was left.
import { writeJsonKey } from "../platform/storage";
import { listen } from "./host";
import { PLACEMENT_KEY_PREFIX, choosePlacement, monitorAt, readPlacement } from "./placement";
import { appWindow, createWindow, listWindows, type Position, type Size } from "./window";

interface SecondaryWindow {
  label: "versions" | "testlive";
  hash: string;
  title: string;
  width: number;
  height: number;
  minWidth: number;
  minHeight: number;
  background: string;
  logTag: string;
}

export const SECONDARY_WINDOWS: Record<SecondaryWindow["label"], SecondaryWindow> = {
  versions: {
    label: "versions",
    hash: "#versions",
    title: "Versions — NORB",
    width: 1240,
    height: 820,
    minWidth: 940,
    minHeight: 620,
    background: "#0F0F14",
    logTag: "[Versions]",
  },
  testlive: {
    label: "testlive",
    hash: "#testlive",
    title: "Testing — NORB",
    width: 1240,
    height: 800,
    minWidth: 980,
    minHeight: 640,
    background: "#0A0A0F",
    logTag: "[Testlive]",
  },
};

/** Quiet time after the last move or resize before the placement is saved. */
export const PLACEMENT_SAVE_DELAY_MS = 800;

const ignore = () => undefined;
const quietly = (operation: Promise<unknown>) => operation.then(ignore, ignore);

/** A logical position for a new window labelled `label`, or null. */
export async function initialPlacement(label: string, size: Size): Promise<Position | null> {
  try {
    const monitors = (await appWindow.availableMonitors()) ?? [];
    if (monitors.length === 0) return null;
    const record = readPlacement(label);
    const current = await appWindow.currentMonitor().catch(() => null);
    return choosePlacement({
      monitors,
      currentMonitor: current ? (current.name ?? "") : undefined,
      record,
      size,
    });
  } catch {
    return null;
  }
}

async function focusSecondary(label: SecondaryWindow["label"]): Promise<void> {
  await quietly(appWindow.unminimize({ label }));
  await quietly(appWindow.setFocus({ label }));
}

async function openOrFocus(spec: SecondaryWindow): Promise<void> {
  try {
    const labels = await listWindows();
    if (Array.isArray(labels) && labels.includes(spec.label)) {
      await focusSecondary(spec.label);
      return;
    }
    const { label, hash, title, width, height, minWidth, minHeight, background } = spec;
    const position = await initialPlacement(label, { width, height });
    await createWindow({
      label,
      hash,
      title,
      width,
      height,
      minWidth,
      minHeight,
      background,
      ...(position ?? {}),
    });
  } catch (error) {
    console.error(`${spec.logTag} window open failed:`, error);
  }
}

/** Requests made while a window is still being opened, per label: they wait for it. */
const opening = new Map<SecondaryWindow["label"], Promise<void>>();

async function openSecondary(spec: SecondaryWindow): Promise<void> {
  const pending = opening.get(spec.label);
  if (pending !== undefined) {
    // A second creation of the same label would fail; the window on its way gets the focus.
    await pending;
    await focusSecondary(spec.label);
    return;
  }
  const run = openOrFocus(spec).finally(() => opening.delete(spec.label));
  opening.set(spec.label, run);
  await run;
}

export const openVersionsWindow = () => openSecondary(SECONDARY_WINDOWS.versions);
export const openTestLiveWindow = () => openSecondary(SECONDARY_WINDOWS.testlive);

export async function focusMainWindow(): Promise<void> {
  const target = { label: "main" };
  await quietly(appWindow.unminimize(target));
  await quietly(appWindow.show(target));
  await quietly(appWindow.setFocus(target));
}

async function savePlacement(label: string): Promise<void> {
  try {
    const [position, size, monitors] = await Promise.all([
      appWindow.outerPosition(),
      appWindow.outerSize(),
      appWindow.availableMonitors(),
    ]);
    const centre = { x: position.x + size.width / 2, y: position.y + size.height / 2 };
    const monitor = monitorAt(monitors ?? [], centre) ?? (await appWindow.currentMonitor());
    if (!monitor?.name) return;
    writeJsonKey(PLACEMENT_KEY_PREFIX + label, {
      monitor: monitor.name,
      rx: position.x - monitor.position.x,
      ry: position.y - monitor.position.y,
    });
  } catch {
    // placement is a convenience; the next move tries again
  }
}

/** Saves this window's placement under `label` after each move or resize settles. */
export function trackPlacement(label: string): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const schedule = () => {
    clearTimeout(timer);
    timer = setTimeout(() => void savePlacement(label), PLACEMENT_SAVE_DELAY_MS);
  };
  const stopMoved = listen("window:moved", schedule);
  const stopResized = listen("window:resized", schedule);
  return () => {
    clearTimeout(timer);
    stopMoved();
    stopResized();
  };
}
