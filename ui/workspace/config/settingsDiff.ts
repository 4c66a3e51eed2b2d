// What a config or secrets diff card shows: the items in order and their value texts.
// A secret item's value is never turned into text.

export type DiffOp = "add" | "change" | "remove";

export interface DiffItem {
  op: DiffOp;
  key: string;
  label: string;
  type: string;
  oldValue: unknown;
  newValue: unknown;
  secret: boolean;
  hasValue: boolean;
}

export interface DiffCardModel {
  items: DiffItem[];
  counts: Record<DiffOp, number>;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === "object" && !Array.isArray(value);
}

function items(list: unknown, op: DiffOp): DiffItem[] {
  if (!Array.isArray(list)) return [];
  return list.filter(isRecord).map((item) => {
    const key = typeof item.key === "string" ? item.key : "";
    return {
      op,
      key,
      label: typeof item.label === "string" && item.label !== "" ? item.label : key,
      type: typeof item.type === "string" ? item.type : "",
      oldValue: item.old_value,
      newValue: item.new_value,
      secret: item.secret === true,
      hasValue: item.has_value !== false,
    };
  });
}

/** Adds first, then changes, then removes; null when there is nothing to show. */
export function diffCardModel(diff: unknown): DiffCardModel | null {
  if (!isRecord(diff)) return null;
  const adds = items(diff.adds, "add");
  const changes = items(diff.changes, "change");
  const removes = items(diff.removes, "remove");
  const all = [...adds, ...changes, ...removes];
  if (all.length === 0) return null;
  return {
    items: all,
    counts: { add: adds.length, change: changes.length, remove: removes.length },
  };
}

/** An agent's config or secrets write that changed nothing: it leaves no trace in the chat. */
export function changedNothing(diff: unknown): boolean {
  return diffCardModel(diff) === null;
}

export const DIFF_MARK: Record<DiffOp, string> = { add: "+", change: "~", remove: "−" };

const TYPE_NAMES: Record<string, string> = {
  text: "Text",
  number: "Number",
  toggle: "Toggle",
  dropdown: "Dropdown",
  color: "Color",
};

export function diffTypeName(item: DiffItem): string {
  if (item.secret) return "Secret";
  return TYPE_NAMES[item.type] ?? item.type;
}

const QUOTED = new Set(["text", "dropdown", "color"]);

/** One value as the card shows it. */
export function diffValueText(item: DiffItem, value: unknown): string {
  if (item.secret) return item.hasValue ? "••••••" : "Not set";
  if (value === undefined || value === null) return "—";
  const text = typeof value === "object" ? JSON.stringify(value) : String(value);
  return QUOTED.has(item.type) ? `"${text}"` : text;
}

/** The value column: old → new for a change, the new value for an add, the old for a remove. */
export function diffValues(item: DiffItem): string[] {
  if (item.op === "change")
    return [diffValueText(item, item.oldValue), diffValueText(item, item.newValue)];
  return [diffValueText(item, item.op === "add" ? item.newValue : item.oldValue)];
}
