import { fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import {
  NOT_CONNECTED_TEXT,
  useDeployFixStore,
  type FixRequest,
} from "../workspace/deploy/deployFixStore";
import { useAuthStore } from "./authStore";
import { DeployFixDialog } from "./DeployFixDialog";
import { PlatformRoot } from "./PlatformRoot";

const base: FixRequest = {
  deployId: "dpl_1",
  linkName: "shop",
  stage: "ready",
  deployment: { project_name: "shop", status: "failed", error_message: "  boom  \n" },
  candidates: [{ id: "a", name: "shop", path: "/p/a" }],
  error: null,
};

function show(change: Partial<FixRequest>) {
  const fix = vi.fn(() => Promise.resolve());
  useDeployFixStore.setState({ request: { ...base, ...change }, fix });
  render(<DeployFixDialog />);
  return fix;
}

afterEach(() => useDeployFixStore.setState({ request: null, pendingLink: null }));

describe("the fix dialog", () => {
  it("when ready, fixes with the one match and shows the trimmed error", () => {
    const fix = show({});
    expect(screen.getByRole("dialog", { name: "Fix a failed deploy" })).toBeTruthy();
    expect(
      screen.getByText("The build failed. Open the project and the agent will start repairing it."),
    ).toBeTruthy();
    expect(screen.getByText("boom").tagName).toBe("PRE");
    fireEvent.click(screen.getByText("Open and fix"));
    expect(fix).toHaveBeenCalledWith("a");
  });

  it.each(["failed", undefined, "crashed", "health_check_failed"])(
    "says the build failed, whatever the record's status (%s)",
    (status) => {
      show({ deployment: { ...base.deployment, status } });
      expect(
        screen.getByText(
          "The build failed. Open the project and the agent will start repairing it.",
        ),
      ).toBeTruthy();
    },
  );

  it("unmatched, names the app in the Part's sentence", () => {
    show({ stage: "unmatched", deployment: { ...base.deployment, status: "crashed" } });
    expect(screen.getByText(/no project on this computer matches/).textContent).toBe(
      'The build failed, but no project on this computer matches "shop". Here\'s what went wrong.',
    );
  });

  it("asks for a sign-in with the sign-in dialog", () => {
    useAuthStore.setState({ showAuthModal: false });
    show({ stage: "signin" });
    fireEvent.click(screen.getByRole("button", { name: "Sign in" }));
    expect(useAuthStore.getState().showAuthModal).toBe(true);
    useAuthStore.setState({ showAuthModal: false });
  });

  it("not connected, offers to try again rather than calling the deployment lost", () => {
    const fix = show({ stage: "unconnected", error: NOT_CONNECTED_TEXT, projectId: "a" });
    expect(screen.getByText(NOT_CONNECTED_TEXT)).toBeTruthy();
    expect(screen.queryByText(/couldn't load that deployment/)).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    expect(fix).toHaveBeenCalledWith("a");
  });

  it("offers every match when several projects match", () => {
    const fix = show({
      stage: "choose",
      candidates: [
        { id: "a", name: "shop", path: "/p/a" },
        { id: "b", name: "shop", path: "/p/b" },
      ],
    });
    expect(screen.getByText(/More than one project here matches/).textContent).toBe(
      'The build failed. More than one project here matches "shop" — pick the right one.',
    );
    fireEvent.click(screen.getByText("/p/b"));
    expect(fix).toHaveBeenCalledWith("b");
  });

  it.each([
    { stage: "unmatched" as const, text: /no project on this computer matches/, button: "Close" },
    { stage: "signin" as const, text: /we'll pick this up automatically/, button: "Close" },
    { stage: "error" as const, text: /couldn't load that deployment/, button: "Close" },
    { stage: "ready" as const, text: /agent will start repairing/, button: "Not now" },
  ])("$stage closes with $button", ({ stage, text, button }) => {
    show({ stage, error: stage === "error" ? "Not found" : null });
    expect(screen.getByText(text)).toBeTruthy();
    fireEvent.click(screen.getByText(button));
    expect(useDeployFixStore.getState().request).toBeNull();
  });
});

describe("the fix dialog among the sign-in dialogs", () => {
  it("lies under the sign-in and two-factor dialogs, so a link can get through them", () => {
    useDeployFixStore.setState({ request: { ...base, stage: "signin" } });
    useAuthStore.setState({ showAuthModal: true });
    render(<PlatformRoot />);
    const fix = screen.getByRole("dialog", { name: "Fix a failed deploy" });
    const dialogs = screen.getAllByRole("dialog");
    // Equal layers stack in document order: the later one is drawn on top.
    expect(dialogs.indexOf(fix)).toBeLessThan(dialogs.length - 1);
    useAuthStore.setState({ showAuthModal: false });
  });
});
