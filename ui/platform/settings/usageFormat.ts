// How the AI Usage section writes money, durations, token counts and days.

/** Cents as money: dollars from one cent up, cents with two decimals below. */
export function formatCents(cents: number): string {
  if (!Number.isFinite(cents) || cents <= 0) return "$0.00";
  if (cents >= 1) return `$${(cents / 100).toFixed(2)}`;
  if (cents < 0.01) return "<0.01¢";
  return `${cents.toFixed(2)}¢`;
}

export function formatDuration(ms: number): string {
  const total = Math.max(1, Math.round(ms / 1000));
  const hours = Math.floor(total / 3600);
  const minutes = Math.floor((total % 3600) / 60);
  const seconds = total % 60;
  if (hours > 0) return `${hours}h ${minutes}m ${seconds}s`;
  if (minutes > 0) return `${minutes}m ${seconds}s`;
  return `${seconds}s`;
}

export function formatTokens(count: number): string {
  if (count < 1000) return String(count);
  const thousands = count / 1000;
  return `${count < 10000 ? thousands.toFixed(1) : Math.round(thousands)}k`;
}

const DAY_MS = 24 * 60 * 60 * 1000;

function startOfDay(date: Date): number {
  return new Date(date.getFullYear(), date.getMonth(), date.getDate()).getTime();
}

/** "Today", "Yesterday", a weekday within the week, else the short month and the day. */
export function dayLabel(when: Date, now: Date): string {
  const days = Math.round((startOfDay(now) - startOfDay(when)) / DAY_MS);
  if (days <= 0) return "Today";
  if (days === 1) return "Yesterday";
  if (days < 7) return when.toLocaleDateString(undefined, { weekday: "long" });
  return when.toLocaleDateString(undefined, { month: "short", day: "numeric" });
}

export interface DayGroup<T> {
  label: string;
  items: T[];
}

/** Consecutive items sharing a day label form one group, in the items' order. */
export function groupByDay<T>(items: T[], dateOf: (item: T) => Date, now: Date): DayGroup<T>[] {
  const groups: DayGroup<T>[] = [];
  for (const item of items) {
    const label = dayLabel(dateOf(item), now);
    const last = groups[groups.length - 1];
    if (last && last.label === label) last.items.push(item);
    else groups.push({ label, items: [item] });
  }
  return groups;
}

/** A bar's width in percent of the total; 0 when there is no total. */
export const barPercent = (part: number, total: number) =>
  total > 0 ? Math.round((part / total) * 100) : 0;

export const agentLabel = (agent: string) => agent.replace(/_/g, " ");
