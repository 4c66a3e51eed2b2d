import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { resetEngineState } from "../engine/testSupport";
import { setHostTransportForTesting } from "../shell/host";
import { useAuthStore } from "./authStore";
import { WEBSITE_BASE_URL } from "./config";
import { Modal, MODAL_EXIT_MS } from "./Modal";
import { PlatformRoot } from "./PlatformRoot";

let opened: string[] = [];

beforeEach(() => {
  resetEngineState();
  opened = [];
  setHostTransportForTesting({
    isNative: true,
    windowLabel: "main",
    invoke: (command, args) => {
      if (command === "open_in_browser") opened.push(String(args.url));
      return Promise.resolve(null);
    },
  });
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
});

afterEach(() => {
  vi.useRealTimers();
  setHostTransportForTesting(undefined);
});

const exitAnimation = () => act(() => vi.advanceTimersByTime(MODAL_EXIT_MS));

describe("auth modal", () => {
  it("shows its texts and opens the website's pages with from=app", () => {
    act(() => useAuthStore.getState().setShowAuthModal(true));
    render(<PlatformRoot />);
    expect(screen.getByRole("heading").textContent).toBe("You are not signed in!");
    expect(screen.getByText("Sign up or sign in to start building with NORB.")).toBeTruthy();
    expect(screen.getAllByRole("button").map((b) => b.textContent)).toEqual([
      "Sign Up",
      "Sign In",
      "Cancel",
    ]);
    fireEvent.click(screen.getByRole("button", { name: "Sign In" }));
    expect(opened).toEqual([`${WEBSITE_BASE_URL}/login?from=app`]);
    expect(useAuthStore.getState().showAuthModal).toBe(true);
    exitAnimation();
    expect(useAuthStore.getState().showAuthModal).toBe(false);
    expect(screen.queryByRole("dialog")).toBeNull();

    act(() => useAuthStore.getState().setShowAuthModal(true));
    fireEvent.click(screen.getByRole("button", { name: "Sign Up" }));
    expect(opened[1]).toBe(`${WEBSITE_BASE_URL}/signup?from=app`);
  });

  it("a click on the backdrop closes it; one on the card does not", () => {
    act(() => useAuthStore.getState().setShowAuthModal(true));
    render(<PlatformRoot />);
    fireEvent.mouseDown(screen.getByRole("dialog"));
    exitAnimation();
    expect(useAuthStore.getState().showAuthModal).toBe(true);
    fireEvent.mouseDown(screen.getByRole("dialog").parentElement as HTMLElement);
    exitAnimation();
    expect(useAuthStore.getState().showAuthModal).toBe(false);
  });
});

describe("two-factor modal", () => {
  beforeEach(() => act(() => useAuthStore.setState({ mfaChallenge: { mfaToken: "m-1" } })));

  it("shows the server's error, keeps the challenge, and clears the error on typing", async () => {
    const verifyMfa = vi.fn().mockResolvedValue({ ok: false, error: "Invalid code" });
    useAuthStore.setState({ verifyMfa });
    render(<PlatformRoot />);
    const field = screen.getByPlaceholderText<HTMLInputElement>("123456");
    expect(document.activeElement).toBe(field);
    const verify = screen.getByRole<HTMLButtonElement>("button", { name: "Verify" });
    expect(verify.disabled).toBe(true);
    fireEvent.change(field, { target: { value: " 123456 " } });
    await act(async () => {
      fireEvent.keyDown(field, { key: "Enter" });
    });
    expect(verifyMfa).toHaveBeenCalledWith("123456");
    expect(screen.getByRole("alert").textContent).toBe("Invalid code");
    expect(useAuthStore.getState().mfaChallenge).not.toBeNull();
    fireEvent.change(field, { target: { value: "1" } });
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("Cancel closes, and only after the exit animation forgets the challenge", () => {
    render(<PlatformRoot />);
    fireEvent.mouseDown(screen.getByRole("dialog").parentElement as HTMLElement);
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(useAuthStore.getState().mfaChallenge).not.toBeNull();
    exitAnimation();
    expect(useAuthStore.getState().mfaChallenge).toBeNull();
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});

describe("Escape in a dialog", () => {
  function Dialog({ label, onClose }: { label: string; onClose?: () => void }) {
    return (
      <Modal closing={false} onBackdrop={onClose} label={label}>
        <button type="button">{label}</button>
      </Modal>
    );
  }

  it("closes only the dialog on top, keeps one that must stay, and reaches no window-wide key", () => {
    const closed: string[] = [];
    const windowWide: boolean[] = [];
    const onWindowKey = (event: KeyboardEvent) => windowWide.push(event.defaultPrevented);
    window.addEventListener("keydown", onWindowKey);
    const { rerender } = render(
      <>
        <Dialog label="Edit" onClose={() => closed.push("Edit")} />
        <Dialog label="Icons" onClose={() => closed.push("Icons")} />
      </>,
    );
    fireEvent.keyDown(window, { key: "Escape" });
    expect(closed).toEqual(["Icons"]);

    rerender(<Dialog label="Edit" onClose={() => closed.push("Edit")} />);
    fireEvent.keyDown(window, { key: "Escape" });
    expect(closed).toEqual(["Icons", "Edit"]);

    rerender(<Dialog label="Code" />);
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.getByRole("dialog", { name: "Code" })).toBeTruthy();
    // The composer's window-wide Escape (stop the reply) skips keys already taken.
    expect(windowWide).toEqual([true, true, true]);
    window.removeEventListener("keydown", onWindowKey);
  });
});
