import { fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { useDeployFixStore, type FixRequest } from "../workspace/deploy/deployFixStore";
import { DeployFixDialog } from "./DeployFixDialog";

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

  it.each([
    { status: "failed", lead: "The build failed." },
    { status: undefined, lead: "The build failed." },
    { status: "crashed", lead: 'The deploy ended as "crashed".' },
    { status: "health_check_failed", lead: 'The deploy ended as "health check failed".' },
  ])("names the record's status $status", ({ status, lead }) => {
    show({ deployment: { ...base.deployment, status } });
    expect(screen.getByText(lead, { exact: false })).toBeTruthy();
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
