// The profile fields' rules: start values, the username rule and the update
// that leaving a field sends.
import type { ProfileFields } from "../api";
import type { UserRecord } from "../user";

export const USERNAME_MAX = 17;
export const SHORT_FIELD_MAX = 17;
export const WORK_MAX = 35;
export const USERNAME_CHECK_DELAY_MS = 400;

const USERNAME_RULE = /^[A-Za-z0-9._]{1,17}$/;

export type UsernameStatus = "idle" | "invalid" | "checking" | "available" | "taken";

export interface ProfileValues {
  username: string;
  full_name: string;
  norb_calling: string;
  work_description: string;
}

function capitalised(name: string): string {
  return name.charAt(0).toUpperCase() + name.slice(1);
}

/** What the four fields show for `user` before any typing. */
export function startValues(user: UserRecord): ProfileValues {
  const username = user.username ?? "";
  return {
    username,
    full_name: user.full_name || capitalised(username),
    norb_calling: user.norb_calling || capitalised(username),
    work_description: user.work_description || "",
  };
}

/** The status a typed username has before any request: checking means a request is due. */
export function usernameStatusFor(typed: string, current: string): UsernameStatus {
  if (typed === "" || typed === current) return "idle";
  return USERNAME_RULE.test(typed) ? "checking" : "invalid";
}

/**
 * The update for leaving a field: each text field that differs from what is stored, and the
 * username only when it was checked available. Null when nothing changed.
 */
export function profileUpdate(
  values: ProfileValues,
  user: UserRecord,
  usernameAvailable: boolean,
): ProfileFields | null {
  const update: ProfileFields = {};
  for (const key of ["full_name", "norb_calling", "work_description"] as const) {
    if (values[key] !== (user[key] ?? "")) update[key] = values[key];
  }
  if (usernameAvailable && values.username !== (user.username ?? "")) {
    update.username = values.username;
  }
  return Object.keys(update).length > 0 ? update : null;
}
