import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { WEBSITE_BASE_URL } from "../platform/config";
import { AboutDialogRoot, COPIED_MS } from "./AboutDialog";
import { SUPPORT_EMAIL } from "./aboutContent";
import { useAboutStore } from "./aboutStore";
import { setHostTransportForTesting } from "./host";
import { PENDING_NOTES_KEY, rememberPendingNotes } from "./pendingUpdateNotes";
import { ReleaseNotesCard, resetReleaseNotesCardForTesting } from "./ReleaseNotesCard";
import { shellDialogs } from "./shellDialogs";

let opened: string[];
let clipboardText: string;

beforeEach(() => {
  localStorage.clear();
  opened = [];
  clipboardText = "";
  useAboutStore.setState({ open: false });
  resetReleaseNotesCardForTesting();
  setHostTransportForTesting({
    isNative: true,
    windowLabel: "main",
    invoke: (command, args) => {
      if (command === "app_version") return Promise.resolve("0.2.26");
      if (command === "open_in_browser") opened.push(String(args.url));
      return Promise.resolve(null);
    },
  });
  Object.defineProperty(navigator, "clipboard", {
    configurable: true,
    value: { writeText: (text: string) => Promise.resolve(void (clipboardText = text)) },
  });
});

afterEach(() => {
  setHostTransportForTesting(undefined);
  vi.useRealTimers();
});

describe("About dialog", () => {
  it("opens from the account menu on the version with this build's notes", async () => {
    render(<AboutDialogRoot />);
    act(() => shellDialogs.openAbout());
    expect(screen.getByRole("dialog", { name: "About NORB" })).toBeTruthy();
    expect(screen.getByTestId("about-version").textContent).toBe("—");
    expect(await screen.findByText("v0.2.26")).toBeTruthy();
    expect(screen.getByRole("tab", { name: "Version" }).getAttribute("aria-selected")).toBe("true");
    expect(screen.getByText("Release notes")).toBeTruthy();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("opens the legal pages and the accounts, and copies the support address", async () => {
    render(<AboutDialogRoot />);
    act(() => shellDialogs.openAbout());
    fireEvent.click(screen.getByRole("tab", { name: "Links" }));
    for (const name of ["X", "YouTube", "TikTok", "Instagram"]) {
      fireEvent.click(screen.getByRole("button", { name }));
    }
    fireEvent.click(screen.getByRole("button", { name: "Privacy Policy" }));
    fireEvent.click(screen.getByRole("button", { name: "Consumer Terms" }));
    fireEvent.click(screen.getByRole("button", { name: "Acceptable Use" }));
    expect(opened.slice(0, 4).every((url) => url.startsWith("https://"))).toBe(true);
    expect(opened.slice(4)).toEqual([
      `${WEBSITE_BASE_URL}/legal/privacy`,
      `${WEBSITE_BASE_URL}/legal/consumer-terms`,
      `${WEBSITE_BASE_URL}/legal/acceptable-use`,
    ]);

    vi.useFakeTimers();
    await act(async () => {
      fireEvent.click(screen.getByTitle("Copy email address"));
      await Promise.resolve();
    });
    expect(clipboardText).toBe(SUPPORT_EMAIL);
    expect(screen.getByTitle("Copy email address").textContent).toBe("Copied!");
    act(() => {
      vi.advanceTimersByTime(COPIED_MS);
    });
    expect(screen.getByTitle("Copy email address").textContent).toBe(SUPPORT_EMAIL);
    fireEvent.mouseDown(document.querySelector(".shell-card__backdrop") as HTMLElement);
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});

describe("release notes card", () => {
  it("greets the new version with its notes, as text, until Continue", async () => {
    rememberPendingNotes(
      "0.2.26",
      '**Faster**\n- <img src=x onerror="alert(1)">\n![](https://x.test/a.png)',
    );
    render(<ReleaseNotesCard />);
    expect(await screen.findByText("v0.2.26")).toBeTruthy();
    expect(screen.getByRole("heading", { name: "Faster" })).toBeTruthy();
    expect(screen.getByText('<img src=x onerror="alert(1)">')).toBeTruthy();
    expect(document.querySelector(".shell-card")?.className).toContain("is-wide");
    fireEvent.click(screen.getByRole("button", { name: "Continue" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(localStorage.getItem(PENDING_NOTES_KEY)).toBeNull();
  });

  it("says the version is current when the notes are blank", async () => {
    rememberPendingNotes("0.2.26", "  ");
    render(<ReleaseNotesCard />);
    expect(await screen.findByText("You're now on the latest version.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(localStorage.getItem(PENDING_NOTES_KEY)).toBeNull();
  });
});
