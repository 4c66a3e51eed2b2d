// Where a secondary window opens: where the user last left it, else centred on
// a monitor other than the main window's, always inside the work area.
import { readJsonKey } from "../platform/storage";
import type { Monitor, Position, Size } from "./window";

export const PLACEMENT_KEY_PREFIX = "norb_winplace:";

export interface PlacementRecord {
  monitor: string;
  rx: number;
  ry: number;
}

export function readPlacement(label: string): PlacementRecord | null {
  const value = readJsonKey(PLACEMENT_KEY_PREFIX + label);
  if (value === null || typeof value !== "object") return null;
  const { monitor, rx, ry } = value as Record<string, unknown>;
  if (typeof monitor !== "string" || typeof rx !== "number" || typeof ry !== "number") return null;
  return { monitor, rx, ry };
}

export interface PlacementInput {
  monitors: Monitor[];
  /** The name of the monitor the current window is on; undefined when unknown. */
  currentMonitor: string | undefined;
  record: PlacementRecord | null;
  size: Size;
}

/** A logical position for the new window, or null to let the system place it. */
export function choosePlacement({
  monitors,
  currentMonitor,
  record,
  size,
}: PlacementInput): Position | null {
  if (monitors.length === 0) return null;
  const stored = record ? monitors.find((m) => m.name === record.monitor) : undefined;
  const monitor =
    stored ??
    (currentMonitor === undefined
      ? undefined
      : monitors.find((m) => (m.name ?? "") !== currentMonitor));
  if (!monitor) return null;

  const scale = monitor.scaleFactor || 1;
  const area = monitor.workArea ?? { position: monitor.position, size: monitor.size };
  const left = area.position.x / scale;
  const top = area.position.y / scale;
  const width = area.size.width / scale;
  const height = area.size.height / scale;

  let x: number;
  let y: number;
  if (stored && record) {
    x = (monitor.position.x + record.rx) / scale;
    y = (monitor.position.y + record.ry) / scale;
  } else {
    x = left + Math.max(0, (width - size.width) / 2);
    y = top + Math.max(0, (height - size.height) / 2);
  }
  x = Math.min(Math.max(x, left), Math.max(left, left + width - size.width));
  y = Math.min(Math.max(y, top), Math.max(top, top + height - size.height));
  const position = { x: Math.round(x), y: Math.round(y) };
  return Number.isFinite(position.x) && Number.isFinite(position.y) ? position : null;
}

/** The monitor containing `point` (left and top edges inclusive), if any. */
export function monitorAt(monitors: Monitor[], point: Position): Monitor | undefined {
  return monitors.find(
    (m) =>
      point.x >= m.position.x &&
      point.x < m.position.x + m.size.width &&
      point.y >= m.position.y &&
      point.y < m.position.y + m.size.height,
  );
}
