// Pure rules behind the Config and Secrets tabs: the rows a schema gives, and how typed
// text becomes a value.

export type ControlType = "text" | "number" | "toggle" | "dropdown" | "color";

export interface ConfigRow {
  key: string;
  label: string;
  /** null: a type this program does not know, shown without a control. */
  type: ControlType | null;
  options: string[];
  secret: boolean;
  provisioned: boolean;
}

const TYPES = new Set<string>(["text", "number", "toggle", "dropdown", "color"]);

function isRecord(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === "object" && !Array.isArray(value);
}

/** One row per schema key, in the Engine's order; keys without a schema record are skipped. */
export function rowsFromSchema(schema: Record<string, unknown>): ConfigRow[] {
  return Object.keys(schema).flatMap((key) => {
    const entry = schema[key];
    if (!isRecord(entry)) return [];
    const type = typeof entry.type === "string" && TYPES.has(entry.type) ? entry.type : null;
    return [
      {
        key,
        label: typeof entry.label === "string" && entry.label !== "" ? entry.label : key,
        type: type as ControlType | null,
        options: Array.isArray(entry.options)
          ? entry.options.filter((o): o is string => typeof o === "string")
          : [],
        secret: entry.secret === true,
        provisioned: entry.provisioned === true,
      },
    ];
  });
}

/** The number typed, or null when the text is not a finite number (empty text included). */
export function parseNumber(text: string): number | null {
  if (text.trim() === "") return null;
  const value = Number(text);
  return Number.isFinite(value) ? value : null;
}

function decimals(value: number): number {
  const text = String(value);
  // Exponent forms (1e-7) are rare in settings; ten places keep them without the noise.
  if (text.includes("e")) return 10;
  return text.split(".")[1]?.length ?? 0;
}

/** `value` + `delta`, rounded to the finer of their precisions: 1.1 - 1 gives 0.1, not 0.1000…09. */
export function stepNumber(value: number, delta: number): number {
  const places = Math.max(decimals(value), decimals(delta));
  return Number((value + delta).toFixed(places));
}

export const isHexColour = (text: string) => /^#[0-9a-fA-F]{6}$/.test(text);

/** Text form of a stored value for a text field. */
export function valueText(value: unknown): string {
  if (value === undefined || value === null) return "";
  return typeof value === "string" ? value : String(value);
}

/** A secrets toggle is on only when its text form is "true". */
export const secretToggleOn = (value: unknown) => valueText(value) === "true";

const AGENT_NAMES: Record<string, string> = { main: "Main Agent", dev: "Dev Agent" };

/** The writing agent's name for the footer; other agents show none. */
export const writingAgentName = (agent: string) => AGENT_NAMES[agent] ?? "";
