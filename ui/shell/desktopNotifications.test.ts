import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  ensureNotificationPermission,
  keptActionCount,
  KEPT_ACTIONS_LIMIT,
  notificationBody,
  postNotification,
  resetNotificationsForTesting,
  sendTestNotification,
  TEST_NOTIFICATION_BODY,
} from "./desktopNotifications";
import { setHostTransportForTesting } from "./host";

// The webview's notification facility does not exist in jsdom: a recording stand-in.
class FakeNotification extends EventTarget {
  static permission: NotificationPermission = "default";
  static answer: NotificationPermission = "granted";
  static requests = 0;
  static shown: FakeNotification[] = [];
  static requestPermission = vi.fn(async () => {
    FakeNotification.requests += 1;
    FakeNotification.permission = FakeNotification.answer;
    return FakeNotification.answer;
  });
  constructor(
    readonly title: string,
    readonly options: NotificationOptions = {},
  ) {
    super();
    FakeNotification.shown.push(this);
  }
}

describe("desktop notifications", () => {
  const hostCalls: string[] = [];
  let focused = false;

  beforeEach(() => {
    resetNotificationsForTesting();
    FakeNotification.permission = "default";
    FakeNotification.answer = "granted";
    FakeNotification.requests = 0;
    FakeNotification.shown = [];
    vi.stubGlobal("Notification", FakeNotification);
    vi.spyOn(document, "hasFocus").mockImplementation(() => focused);
    focused = false;
    hostCalls.length = 0;
    setHostTransportForTesting({
      isNative: true,
      windowLabel: "main",
      invoke: async (command, args) => {
        hostCalls.push(`${command}:${String(args.label)}`);
        return null;
      },
    });
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
    setHostTransportForTesting(undefined);
  });

  it("asks for the permission once it is granted, and not again", async () => {
    expect(await ensureNotificationPermission()).toBe(true);
    expect(await ensureNotificationPermission()).toBe(true);
    expect(FakeNotification.requests).toBe(1);
  });

  it("shows nothing without permission or while the window has the focus, unless forced", async () => {
    FakeNotification.answer = "denied";
    expect(await ensureNotificationPermission()).toBe(false);
    expect(postNotification("Main Agent finished", "done")).toBe(false);
    FakeNotification.answer = "granted";
    await ensureNotificationPermission();
    focused = true;
    expect(postNotification("Main Agent finished", "done")).toBe(false);
    expect(postNotification("NORB", "forced", undefined, true)).toBe(true);
    expect(FakeNotification.shown.map((n) => n.title)).toEqual(["NORB"]);
  });

  it("collapses and cuts long bodies", () => {
    expect(notificationBody("  a\n\n b\t c  ")).toBe("a b c");
    const long = notificationBody("x".repeat(300));
    expect(long).toBe(`${"x".repeat(199)}…`);
    expect(notificationBody(`${"y".repeat(198)} ${"z".repeat(50)}`)).toBe(`${"y".repeat(198)}…`);
  });

  it("a click brings the main window back and runs its action once", async () => {
    await ensureNotificationPermission();
    const opened = vi.fn();
    postNotification("Developer Agent finished", "Step 1 complete", opened);
    const [shown] = FakeNotification.shown;
    expect(shown?.options.body).toBe("Step 1 complete");
    shown?.dispatchEvent(new Event("click"));
    shown?.dispatchEvent(new Event("click"));
    expect(opened).toHaveBeenCalledTimes(1);
    expect(hostCalls).toEqual(
      ["window_unminimize:main", "window_show:main", "window_focus:main"].concat([
        "window_unminimize:main",
        "window_show:main",
        "window_focus:main",
      ]),
    );
  });

  it("keeps at most the newest actions and forgets those the desktop refused", async () => {
    await ensureNotificationPermission();
    const first = vi.fn();
    postNotification("one", "", first);
    for (let i = 0; i < KEPT_ACTIONS_LIMIT; i += 1) postNotification("more", "", () => undefined);
    expect(keptActionCount()).toBe(KEPT_ACTIONS_LIMIT);
    FakeNotification.shown[0]?.dispatchEvent(new Event("click"));
    expect(first).not.toHaveBeenCalled();
    FakeNotification.shown[1]?.dispatchEvent(new Event("error"));
    expect(keptActionCount()).toBe(KEPT_ACTIONS_LIMIT - 1);
  });

  it("the test notification reports whether it went out", async () => {
    focused = true;
    expect(await sendTestNotification()).toBe(true);
    expect(FakeNotification.shown[0]?.options.body).toBe(TEST_NOTIFICATION_BODY);
    resetNotificationsForTesting();
    FakeNotification.permission = "default";
    FakeNotification.answer = "denied";
    expect(await sendTestNotification()).toBe(false);
  });
});
