import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useConnectionStore } from "../../engine/connectionStore";
import { dispatch } from "../../engine/dispatcher";
import { useAuthStore } from "../../platform/authStore";
import { useProjectStore } from "../../platform/projectStore";
import { PlatformRequestError } from "../../platform/request";
import { useCanvasStore } from "../canvasStore";
import {
  FIX_CONNECT_WAIT_MS,
  NOT_CONNECTED_TEXT,
  LOAD_FAILED_TEXT,
  useDeployFixStore,
} from "./deployFixStore";

const calls = vi.hoisted(() => ({
  getDeployment: vi.fn(),
  resolveDeployProject: vi.fn(),
  sendDeployFix: vi.fn(),
  sendProjectSwitch: vi.fn(),
}));
vi.mock("../../platform/api", () => ({
  api: { getDeployment: calls.getDeployment, resolveDeployProject: calls.resolveDeployProject },
}));
vi.mock("../../engine/outbound", async (original) => ({
  ...(await original<typeof import("../../engine/outbound")>()),
  sendDeployFix: calls.sendDeployFix,
  sendProjectSwitch: calls.sendProjectSwitch,
}));

const user = { id: "u1", email: "demo@norb.test", username: "demo" } as never;
const record = {
  project_name: "shop",
  client_ref: "ref-1",
  status: "failed",
  error_message: "  npm ERR! missing script: build \n",
  build_log: "step 1\nstep 2",
};
const project = (id: string) => ({ id, name: "shop", path: `/p/${id}` });
const fixState = () => useDeployFixStore.getState();

beforeEach(() => useAuthStore.setState({ user }));
afterEach(() => {
  vi.useRealTimers();
  vi.clearAllMocks();
  useDeployFixStore.setState({ request: null, pendingLink: null });
  useAuthStore.setState({ user: null });
  useConnectionStore.setState({ connected: false });
  useProjectStore.setState({ selectedProjectId: null });
});

describe("opening a fix link", () => {
  it.each([
    { name: "one match", matches: [project("a")], stage: "ready" },
    { name: "several matches", matches: [project("a"), project("b")], stage: "choose" },
    { name: "no match", matches: [], stage: "unmatched" },
    { name: "a failed look-up", matches: new Error("engine down"), stage: "unmatched" },
  ])("$name gives stage $stage", async ({ matches, stage }) => {
    calls.getDeployment.mockResolvedValue(record);
    if (matches instanceof Error) calls.resolveDeployProject.mockRejectedValue(matches);
    else calls.resolveDeployProject.mockResolvedValue({ matches });
    await fixState().open("dpl_1", "link-name");
    expect(calls.getDeployment).toHaveBeenCalledWith("dpl_1");
    expect(calls.resolveDeployProject).toHaveBeenCalledWith("shop", "ref-1");
    expect(fixState().request).toMatchObject({ stage, deployment: record, linkName: "link-name" });
  });

  it.each([
    { error: new Error("Deployment not found"), shown: "Deployment not found" },
    { error: new Error(""), shown: LOAD_FAILED_TEXT },
  ])("a record that cannot be loaded shows $shown", async ({ error, shown }) => {
    calls.getDeployment.mockRejectedValue(error);
    await fixState().open("dpl_1", "shop");
    expect(fixState().request).toMatchObject({ stage: "error", error: shown });
    expect(calls.resolveDeployProject).not.toHaveBeenCalled();
  });

  it("a second link while the first loads replaces it, and the first answer is ignored", async () => {
    let answerFirst: (value: unknown) => void = () => undefined;
    calls.getDeployment
      .mockReturnValueOnce(new Promise((resolve) => (answerFirst = resolve)))
      .mockResolvedValueOnce({ ...record, project_name: "second" });
    calls.resolveDeployProject.mockResolvedValue({ matches: [] });
    const first = fixState().open("dpl_1", "first");
    await fixState().open("dpl_2", "second");
    answerFirst(record);
    await first;
    expect(fixState().request).toMatchObject({ deployId: "dpl_2", stage: "unmatched" });
    expect(fixState().request?.deployment?.project_name).toBe("second");
  });

  it("signed out, the link waits and continues by itself after sign-in", async () => {
    useAuthStore.setState({ user: null });
    await fixState().open("dpl_1", "shop");
    expect(fixState().request?.stage).toBe("signin");
    expect(fixState().pendingLink).toEqual({ deployId: "dpl_1", name: "shop" });
    expect(calls.getDeployment).not.toHaveBeenCalled();

    calls.getDeployment.mockResolvedValue(record);
    calls.resolveDeployProject.mockResolvedValue({ matches: [project("a")] });
    useAuthStore.setState({ user });
    fixState().retryPending();
    await vi.waitFor(() => expect(fixState().request?.stage).toBe("ready"));
    expect(fixState().pendingLink).toBeNull();
  });

  it("a sign-in that has run out puts the link back to waiting, and it goes on after sign-in", async () => {
    calls.getDeployment.mockImplementationOnce(() => {
      // The platform refused the token and the refresh failed: the session signed out.
      useAuthStore.setState({ user: null });
      return Promise.reject(new PlatformRequestError("Not authenticated", 401));
    });
    await fixState().open("dpl_1", "shop");
    expect(fixState().request?.stage).toBe("signin");
    expect(fixState().pendingLink).toEqual({ deployId: "dpl_1", name: "shop" });

    calls.getDeployment.mockResolvedValue(record);
    calls.resolveDeployProject.mockResolvedValue({ matches: [project("a")] });
    useAuthStore.setState({ user });
    fixState().retryPending();
    await vi.waitFor(() => expect(fixState().request?.stage).toBe("ready"));
  });

  it("closing forgets the request and a waiting link", async () => {
    useAuthStore.setState({ user: null });
    await fixState().open("dpl_1", "shop");
    fixState().close();
    expect(fixState()).toMatchObject({ request: null, pendingLink: null });
    fixState().retryPending();
    expect(fixState().request).toBeNull();
  });
});

describe("fixing", () => {
  /** The Engine's answer to the switch: the project's snapshot, shown after its short delay. */
  async function snapshotOf(projectId: string) {
    dispatch({ type: "project_state", data: { project: { id: projectId } } });
    await vi.advanceTimersByTimeAsync(100);
  }

  async function ready(deployment: object = record) {
    calls.getDeployment.mockResolvedValue(deployment);
    calls.resolveDeployProject.mockResolvedValue({ matches: [project("a")] });
    await fixState().open("dpl_1", "link-name");
  }

  it("opens the project, leaving the canvas, and sends the failure once the project is shown", async () => {
    await ready();
    vi.useFakeTimers();
    useConnectionStore.setState({ connected: true });
    useCanvasStore.setState({ isOpen: true });
    await fixState().fix("a");
    expect(useCanvasStore.getState().isOpen).toBe(false);
    expect(useProjectStore.getState().selectedProjectId).toBe("a");
    expect(calls.sendProjectSwitch).toHaveBeenCalledWith("a");
    expect(fixState().request).toBeNull();
    // Sent before the snapshot lands, the agent's reply would start under it and be wiped.
    expect(calls.sendDeployFix).not.toHaveBeenCalled();
    await snapshotOf("a");
    expect(calls.sendDeployFix).toHaveBeenCalledWith({
      projectId: "a",
      deployId: "dpl_1",
      name: "shop",
      status: "failed",
      errorMessage: record.error_message,
      buildLog: record.build_log,
    });
    expect(fixState().request).toBeNull();
  });

  it("leaves out what the record does not have and uses the link's name", async () => {
    await ready({});
    useConnectionStore.setState({ connected: true });
    useProjectStore.setState({ selectedProjectId: "a" });
    await fixState().fix("a");
    expect(calls.sendProjectSwitch).not.toHaveBeenCalled();
    expect(calls.sendDeployFix).toHaveBeenCalledWith({
      projectId: "a",
      deployId: "dpl_1",
      name: "link-name",
      status: undefined,
      errorMessage: undefined,
      buildLog: undefined,
    });
  });

  it("waits for the Engine link, and after 8 s says it is not connected and keeps the dialog", async () => {
    await ready();
    vi.useFakeTimers();
    const late = fixState().fix("a");
    await vi.advanceTimersByTimeAsync(1000);
    useConnectionStore.setState({ connected: true });
    await vi.advanceTimersByTimeAsync(100);
    await late;
    await snapshotOf("a");
    expect(calls.sendDeployFix).toHaveBeenCalledTimes(1);

    await ready();
    useConnectionStore.setState({ connected: false });
    const never = fixState().fix("a");
    await vi.advanceTimersByTimeAsync(FIX_CONNECT_WAIT_MS + 100);
    await never;
    expect(calls.sendDeployFix).toHaveBeenCalledTimes(1);
    expect(fixState().request).toMatchObject({
      stage: "unconnected",
      error: NOT_CONNECTED_TEXT,
      projectId: "a",
      fixing: false,
    });
  });
});
