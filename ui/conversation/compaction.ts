// Context fill of one model during a compaction, as a percent from 0 to 100.
export function fillPct(value: unknown): number | null {
  let raw: unknown = value;
  if (typeof value === "object" && value !== null) {
    const record = value as Record<string, unknown>;
    raw = record.pct ?? record.fill_pct ?? record.fillPct ?? record.percent;
  }
  if (typeof raw !== "number" || !Number.isFinite(raw)) return null;
  return Math.max(0, Math.min(100, Math.round(raw)));
}

export function checkpointChipText(coversCount: number, depth: number): string {
  return `Chat compacted · ${coversCount} ${coversCount === 1 ? "message" : "messages"} · checkpoint ${depth}`;
}

export function checkpointDepthTitle(depth: number): string {
  return `${depth} ${depth === 1 ? "checkpoint" : "checkpoints"} deep`;
}
