import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterAll, beforeEach, describe, expect, it, vi } from "vitest";
import { startSimPlatform, type SimServer } from "../testPlatform";

// The platform address is fixed when the UI is built, so the modules load after the stand-in runs.
const sim: SimServer = await startSimPlatform();
vi.stubEnv("VITE_NORB_PLATFORM_URL", sim.url);
const { useAuthStore } = await import("../authStore");
const tokens = await import("../tokenStorage");
const { useSupportStore } = await import("./supportStore");
const { useSupportDraftStore } = await import("./supportDraftStore");
const { SupportWidget } = await import("./SupportWidget");

interface SimChat {
  id: string;
  label: string;
  type: string;
  messages: Array<{ text?: string }>;
}
const simChats = async () =>
  (await sim.control<{ chats: SimChat[] }>("/__sim/support/chats")).chats;

const initialSupport = useSupportStore.getState();
const initialAuth = useAuthStore.getState();

/** The widget as the main area mounts it: gone while a support chat shows there. */
function MainArea() {
  const popped = useSupportStore((s) => s.poppedOut);
  return popped ? <div>popped out</div> : <SupportWidget />;
}

const trigger = () => screen.getByRole("button", { name: /^Support/ });
const press = (name: string) => fireEvent.click(screen.getByRole("button", { name }));

beforeEach(async () => {
  await sim.control("/__sim/reset", {});
  tokens.resetTokenStorageForTesting();
  useAuthStore.setState(initialAuth, true);
  useSupportStore.setState({ ...initialSupport, hiddenIds: [] }, true);
  useSupportDraftStore.getState().clear();
  const { code } = await sim.control<{ code: string }>("/__sim/codes", {
    email: "demo@norb.test",
  });
  expect(await useAuthStore.getState().exchangeCode(code)).toBe("ok");
});
afterAll(() => sim.stop());

describe("support widget", () => {
  it("keeps an unsent message and its files while a chat shows in the main area", async () => {
    render(<MainArea />);
    fireEvent.click(trigger());
    fireEvent.click(screen.getByText("Contact Support"));
    fireEvent.change(screen.getByLabelText("Message support"), {
      target: { value: "half a thought" },
    });
    fireEvent.change(screen.getByLabelText("Attach files").nextElementSibling as Element, {
      target: { files: [new File(["log"], "app.log", { type: "text/plain" })] },
    });
    act(() => useSupportStore.getState().openInPanel("elsewhere"));
    expect(screen.getByText("popped out")).toBeTruthy();
    act(() => useSupportStore.getState().closePoppedOut());
    expect((screen.getByLabelText("Message support") as HTMLInputElement).value).toBe(
      "half a thought",
    );
    expect(screen.getByText("app.log")).toBeTruthy();
  });

  it("a report sent while the widget is closed is filed once, and its outcome shows on opening", async () => {
    render(<MainArea />);
    fireEvent.click(trigger());
    fireEvent.click(screen.getByText("Report a Bug"));
    fireEvent.change(screen.getByPlaceholderText("Brief summary of the issue"), {
      target: { value: "Preview blank" },
    });
    fireEvent.click(screen.getByRole("button", { name: "Submit Report" }));
    press("Close");
    fireEvent.click(trigger());
    expect(screen.queryByRole("button", { name: "Submit Report" })).toBeNull();
    expect(await screen.findByText("Bug reported")).toBeTruthy();
    expect((await simChats()).filter((c) => c.label === "Preview blank")).toHaveLength(1);
  });
});
