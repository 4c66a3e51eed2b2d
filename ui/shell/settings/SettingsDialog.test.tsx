import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { useAuthStore } from "../../platform/authStore";
import { useUsageStore } from "../../platform/usageStore";
import { useDebugLogStore } from "../debugLogStore";
import { shellDialogs } from "../shellDialogs";
import SettingsDialog from "./SettingsDialog";
import { SettingsHost, useSettingsOpenStore } from "./SettingsHost";
import { SETTINGS_TAB_KEY } from "./settingsCategories";

const signIn = () =>
  useAuthStore.setState({ user: { id: "u1", email: "demo@norb.test", username: "demo" } });

describe("settings dialog", () => {
  beforeEach(() => {
    localStorage.clear();
    useAuthStore.setState({ user: null });
  });
  afterEach(() => useSettingsOpenStore.setState({ open: false }));

  it("lists the nine categories under their headers and opens the remembered one", () => {
    localStorage.setItem(SETTINGS_TAB_KEY, "appearance");
    const { container } = render(<SettingsDialog onClose={() => undefined} />);
    const nav = [...container.querySelectorAll(".settings-nav__header, .settings-nav__item")];
    expect(nav.map((e) => e.textContent)).toEqual([
      "ACCOUNT",
      "General",
      "Account",
      "PREFERENCES",
      "Appearance",
      "Notifications",
      "DATA & USAGE",
      "Data Collection",
      "AI Usage",
      "API Keys",
      "ADVANCED",
      "Models",
      "Debug",
    ]);
    expect(container.querySelector(".settings-content")?.getAttribute("data-category")).toBe(
      "appearance",
    );
    fireEvent.click(screen.getByText("Debug"));
    expect(localStorage.getItem(SETTINGS_TAB_KEY)).toBe("debug");
    expect(screen.getByText("No logs yet")).toBeTruthy();
  });

  it.each([
    ["general", "Sign in to manage your settings"],
    ["account", "Sign in to manage your settings"],
    ["usage", "Sign in to manage your settings"],
    ["data", "Sign in to manage data collection"],
  ] as const)("asks a signed-out user to sign in for %s", (category, text) => {
    render(<SettingsDialog initialCategory={category} onClose={() => undefined} />);
    expect(screen.getByText(text)).toBeTruthy();
  });

  it("shows the country section to a signed-in user, beside the lazily loaded profile", async () => {
    signIn();
    render(<SettingsDialog initialCategory="general" onClose={() => undefined} />);
    expect(await screen.findByText("Your country")).toBeTruthy();
    expect(screen.getByText("Share my country with AI agents")).toBeTruthy();
  });

  it("follows the newest log entry even at the entry cap", () => {
    useDebugLogStore.getState().clear();
    for (let i = 0; i < 500; i += 1) useDebugLogStore.getState().addEntry("info", `entry ${i}`);
    const { container } = render(
      <SettingsDialog initialCategory="debug" onClose={() => undefined} />,
    );
    const list = container.querySelector<HTMLElement>("[data-testid=debug-log-list]")!;
    Object.defineProperty(list, "scrollHeight", { configurable: true, value: 9000 });
    list.scrollTop = 0;
    act(() => useDebugLogStore.getState().addEntry("error", "the 501st"));
    expect(container.querySelectorAll(".debug-entry")).toHaveLength(500);
    expect(list.scrollTop).toBe(9000);
    expect(screen.getByText("1 error")).toBeTruthy();
  });

  it("opens from the shell's opener and from a usage request, and closes on the backdrop", async () => {
    render(<SettingsHost />);
    act(() => shellDialogs.openSettings("notifications"));
    expect(await screen.findByText("Desktop Notifications")).toBeTruthy();
    fireEvent.mouseDown(document.querySelector(".settings-backdrop")!);
    expect(document.querySelector(".settings-dialog")).toBeNull();

    signIn();
    act(() => useUsageStore.getState().requestOpenSettings("apikeys"));
    await screen.findByTestId("settings-dialog");
    expect(document.querySelector(".settings-content")?.getAttribute("data-category")).toBe(
      "apikeys",
    );
  });
});
