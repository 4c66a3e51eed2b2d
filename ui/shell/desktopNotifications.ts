// Desktop notifications through the webview's notification facility, which the
// host shows through the desktop's notification service. A click brings the
// main window back and runs the action kept for that notification.
import { isSecondaryWindow } from "../engine/windowRole";
import { appWindow } from "./window";

/** Kept click actions, by notification number. */
export const KEPT_ACTIONS_LIMIT = 50;
export const BODY_LIMIT = 200;

const actions = new Map<number, () => void>();
let counter = 0;
let granted = false;

/** White space collapsed and trimmed; past the limit, cut and ended with "…". */
export function notificationBody(body: string): string {
  const text = body.replace(/\s+/g, " ").trim();
  if (text.length <= BODY_LIMIT) return text;
  return `${text.slice(0, BODY_LIMIT - 1).trimEnd()}…`;
}

function notificationApi(): typeof Notification | null {
  return typeof window !== "undefined" && "Notification" in window ? window.Notification : null;
}

/** Asks for the permission unless it is known to be granted; true when granted. */
export async function ensureNotificationPermission(): Promise<boolean> {
  if (granted) return true;
  const api = notificationApi();
  if (!api) return false;
  let state: NotificationPermission = api.permission;
  if (state !== "granted") {
    try {
      state = await api.requestPermission();
    } catch {
      state = "denied";
    }
  }
  granted = state === "granted";
  return granted;
}

function keep(action: () => void): number {
  counter += 1;
  actions.set(counter, action);
  while (actions.size > KEPT_ACTIONS_LIMIT) {
    const oldest = actions.keys().next().value;
    if (oldest === undefined) break;
    actions.delete(oldest);
  }
  return counter;
}

/** Brings the main window back, then runs the action kept under `number` (once). */
export function notificationClicked(number: number): void {
  const main = { label: "main" };
  for (const step of [appWindow.unminimize, appWindow.show, appWindow.setFocus]) {
    step(main).catch(() => undefined);
  }
  const action = actions.get(number);
  actions.delete(number);
  try {
    action?.();
  } catch (error) {
    console.error("[notifications] click action failed:", error);
  }
}

/** Whether a notification was handed to the desktop. */
export function postNotification(
  title: string,
  body?: string,
  onClick?: () => void,
  force = false,
): boolean {
  const api = notificationApi();
  if (!api || isSecondaryWindow() || !granted) return false;
  if (!force && document.hasFocus()) return false;
  const number = onClick ? keep(onClick) : 0;
  let notification: Notification;
  try {
    notification = new api(title, {
      body: body === undefined ? undefined : notificationBody(body),
      tag: number ? `norb-${number}` : undefined,
      data: number,
    });
  } catch (error) {
    actions.delete(number);
    console.warn("[notifications] not shown:", error);
    return false;
  }
  if (number) {
    notification.addEventListener("click", () => notificationClicked(number));
    // Refused or gone: its action can never run.
    notification.addEventListener("error", () => actions.delete(number));
  }
  return true;
}

export const TEST_NOTIFICATION_BODY = "Test notification — notifications are working. ✓";

/** True when the test notification went out. */
export async function sendTestNotification(): Promise<boolean> {
  if (!(await ensureNotificationPermission())) return false;
  return postNotification("NORB", TEST_NOTIFICATION_BODY, undefined, true);
}

/** Only for tests: forget the permission and every kept action. */
export function resetNotificationsForTesting(): void {
  actions.clear();
  counter = 0;
  granted = false;
}

export const keptActionCount = () => actions.size;
