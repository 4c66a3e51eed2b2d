import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ChatNotices } from "./ChatNotices";
import { useConversationStore } from "./conversationStore";
import { useUsageStore } from "../platform/usageStore";
import { useDeployStore } from "../workspace/deployStore";
import { useSubagentStore } from "../workspace/subagentStore";
import { useTestSummaryStore } from "../workspace/testSummaryStore";

const calls = vi.hoisted(() => ({
  sendTaResume: vi.fn(),
  sendTaStop: vi.fn(),
  openTestLiveWindow: vi.fn(),
  invoke: vi.fn(),
}));
vi.mock("../engine/engineLink", async (original) => ({
  ...(await original<typeof import("../engine/engineLink")>()),
  sendTaResume: calls.sendTaResume,
  sendTaStop: calls.sendTaStop,
}));
vi.mock("../shell/windowHelpers", () => ({ openTestLiveWindow: calls.openTestLiveWindow }));
vi.mock("../shell/host", async (original) => ({
  ...(await original<typeof import("../shell/host")>()),
  invoke: calls.invoke,
}));

afterEach(() => {
  vi.clearAllMocks();
  useConversationStore.getState().clear();
  useSubagentStore.getState().setAll([]);
  useTestSummaryStore.getState().clear();
  useDeployStore.getState().reset();
  useUsageStore.getState().reset();
});

describe("ChatNotices", () => {
  it("shows nothing without background agents, tests, deployments or a rejected key", () => {
    const { container } = render(<ChatNotices />);
    expect(container.innerHTML).toBe("");
  });

  it("waits for the main agent's helpers only while the main agent is quiet", () => {
    useSubagentStore.getState().setAll([
      { id: "a", parent: "main" },
      { id: "b", parent: "main" },
      { id: "c", parent: "dev" },
    ]);
    render(<ChatNotices />);
    expect(screen.getByText("Waiting for 2 background agents to finish…")).toBeTruthy();
    act(() => useConversationStore.getState().startStreaming("s", "main"));
    expect(screen.queryByText(/Waiting for/)).toBeNull();
  });

  it("offers Resume, Stop and Watch live while testing is paused", () => {
    useTestSummaryStore.setState({ active: true, paused: true, pausedReason: "browser crashed" });
    render(<ChatNotices />);
    expect(screen.getByText("Testing paused: browser crashed")).toBeTruthy();
    for (const name of ["Resume", "Stop", "Watch live"]) fireEvent.click(screen.getByText(name));
    expect(calls.sendTaResume).toHaveBeenCalledTimes(1);
    expect(calls.sendTaStop).toHaveBeenCalledTimes(1);
    expect(calls.openTestLiveWindow).toHaveBeenCalledTimes(1);
    act(() => useTestSummaryStore.setState({ paused: false }));
    expect(screen.getByText("The developer is testing your app…")).toBeTruthy();
    expect(screen.queryByText("Resume")).toBeNull();
  });

  it("draws the deployment card through its states and dismisses it", async () => {
    const deploy = useDeployStore.getState();
    deploy.start("shop");
    deploy.log("shop", "step 1");
    deploy.log("shop", "step 2");
    render(<ChatNotices />);
    expect(screen.getByText("Packaging your project")).toBeTruthy();
    expect(screen.getByText("step 2")).toBeTruthy();
    expect(screen.queryByText(/step 1/)).toBeNull();
    fireEvent.click(screen.getByText("Show build log"));
    expect(
      screen.getByText("step 1 step 2", { normalizer: (t) => t.replace(/\n/g, " ") }),
    ).toBeTruthy();

    calls.invoke.mockRejectedValueOnce(new Error("no browser"));
    const open = vi.spyOn(window, "open").mockReturnValue(null);
    act(() => useDeployStore.getState().done("shop", "https://shop.norb.app"));
    expect(screen.getByText("Your app is live")).toBeTruthy();
    fireEvent.click(screen.getByText("shop.norb.app"));
    expect(calls.invoke).toHaveBeenCalledWith("open_in_browser", { url: "https://shop.norb.app" });
    await vi.waitFor(() =>
      expect(open).toHaveBeenCalledWith("https://shop.norb.app", "_blank", "noopener,noreferrer"),
    );
    fireEvent.click(screen.getByText("Dismiss"));
    expect(useDeployStore.getState().active).toBeNull();

    act(() => {
      useDeployStore.getState().start("shop");
      useDeployStore.getState().fail("shop", "");
    });
    expect(screen.getByText("Deploy didn't finish")).toBeTruthy();
    expect(screen.getByText("Something went wrong.")).toBeTruthy();
  });

  it("asks to fix a rejected key in the settings", () => {
    useUsageStore.getState().setKeyRejected({ provider: "openai", label: "OpenAI" });
    render(<ChatNotices />);
    expect(
      screen.getByText("OpenAI rejected your API key, so that request could not run."),
    ).toBeTruthy();
    fireEvent.click(screen.getByText("Fix key"));
    expect(useUsageStore.getState().openSettingsCategory).toBe("apikeys");
  });
});
