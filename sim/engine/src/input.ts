import type { Obj } from "../../shared/validate";

/** Bad input from a window: answered with an `error` message naming the fault. */
export class InputError extends Error {}

export function needString(data: Obj, key: string, allowEmpty = false): string {
  const v = data[key];
  if (typeof v !== "string" || (!allowEmpty && v.trim() === "")) {
    throw new InputError(`"${key}" must be a non-empty string`);
  }
  return v;
}
