import { badRequest } from "./http";

export type Obj = Record<string, unknown>;

export function isObj(value: unknown): value is Obj {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

export function objectBody(body: unknown): Obj {
  if (body === undefined) return {};
  if (!isObj(body)) throw badRequest("Request body must be a JSON object");
  return body;
}

interface StringRule {
  max?: number;
  allowEmpty?: boolean;
  /** Trim before checking and returning (default true). */
  trim?: boolean;
}

function checkString(key: string, value: unknown, rule: StringRule): string {
  if (typeof value !== "string") throw badRequest(`Field "${key}" must be a string`);
  const text = rule.trim === false ? value : value.trim();
  if (!rule.allowEmpty && text === "") throw badRequest(`Field "${key}" must not be empty`);
  if (rule.max !== undefined && text.length > rule.max) {
    throw badRequest(`Field "${key}" must be at most ${rule.max} characters`);
  }
  return text;
}

export function reqString(o: Obj, key: string, rule: StringRule = {}): string {
  if (o[key] === undefined || o[key] === null) throw badRequest(`Field "${key}" is required`);
  return checkString(key, o[key], rule);
}

export function optString(o: Obj, key: string, rule: StringRule = {}): string | undefined {
  if (o[key] === undefined) return undefined;
  return checkString(key, o[key], rule);
}

export function reqBool(o: Obj, key: string): boolean {
  if (typeof o[key] !== "boolean") throw badRequest(`Field "${key}" must be true or false`);
  return o[key];
}

export function optBool(o: Obj, key: string): boolean | undefined {
  return o[key] === undefined ? undefined : reqBool(o, key);
}

export function optNumber(o: Obj, key: string, min: number, max: number): number | undefined {
  const v = o[key];
  if (v === undefined) return undefined;
  if (typeof v !== "number" || !Number.isFinite(v) || v < min || v > max) {
    throw badRequest(`Field "${key}" must be a number from ${min} to ${max}`);
  }
  return v;
}
