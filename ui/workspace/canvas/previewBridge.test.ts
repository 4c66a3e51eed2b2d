import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setHostTransportForTesting } from "../../shell/host";
import { useCanvasStore } from "../canvasStore";
import { CAPTURE_TIMEOUT_MS, createPreviewBridge } from "./previewBridge";

const PNG = "data:image/png;base64,iVBORw0KGgo=";

let invoked: string[];
let shown: boolean;
let pointerOver: boolean;
const page = { postMessage: vi.fn() };

function bridge() {
  const made = createPreviewBridge(() => page as unknown as Window, {
    shown: () => shown,
    pointerOverFrame: () => pointerOver,
  });
  const fromPage = (data: unknown) =>
    made.onMessage({ source: page, data } as unknown as MessageEvent);
  const posted = () => page.postMessage.mock.calls.map(([message]) => message.type as string);
  return { ...made, fromPage, posted };
}

beforeEach(() => {
  vi.useFakeTimers();
  page.postMessage.mockClear();
  invoked = [];
  shown = true;
  pointerOver = true;
  vi.spyOn(document, "hasFocus").mockReturnValue(true);
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  setHostTransportForTesting({
    isNative: true,
    windowLabel: "main",
    invoke: (command) => {
      invoked.push(command);
      return Promise.resolve(null);
    },
  });
  useCanvasStore.getState().clear();
});
afterEach(() => {
  setHostTransportForTesting(undefined);
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("what the preview page may ask for", () => {
  it.each([
    { name: "with the pointer over the shown page", shown: true, over: true, menus: 1 },
    { name: "with the pointer elsewhere", shown: true, over: false, menus: 0 },
    { name: "while the preview is hidden", shown: false, over: true, menus: 0 },
  ])("a native right-click $name", ({ shown: isShown, over, menus }) => {
    shown = isShown;
    pointerOver = over;
    bridge().fromPage({ type: "norb-native-menu" });
    expect(invoked.filter((c) => c === "native_context_menu")).toHaveLength(menus);
  });

  it("a link request only from a preview the user sees", () => {
    const preview = bridge();
    const tag = { name: "Hero", selector: "#hero", snippet: "<h1>" };
    shown = false;
    preview.fromPage({ type: "norb-link-request", tag });
    expect(useCanvasStore.getState().linkedTags).toEqual([]);
    shown = true;
    preview.fromPage({ type: "norb-link-request", tag });
    expect(useCanvasStore.getState().linkedTags.map((t) => t.name)).toEqual(["Hero"]);
  });
});

describe("capturing the page", () => {
  it("asks a page that is not ready yet once it says it is, and a new page anew", async () => {
    const preview = bridge();
    const first = preview.capturePage();
    expect(preview.posted()).toEqual([]);
    preview.fromPage({ type: "norb-bridge-ready" });
    expect(preview.posted()).toEqual(["norb-capture"]);
    preview.fromPage({ type: "norb-capture-result", ok: true, dataUrl: PNG });
    await expect(first).resolves.toBe(PNG);

    // The frame reloads while a capture waits: the new page is asked when it is ready.
    const second = preview.capturePage();
    preview.pageReplaced();
    page.postMessage.mockClear();
    await vi.advanceTimersByTimeAsync(CAPTURE_TIMEOUT_MS / 2);
    preview.fromPage({ type: "norb-bridge-ready" });
    expect(preview.posted()).toEqual(["norb-capture"]);
    preview.fromPage({ type: "norb-capture-result", ok: true, dataUrl: PNG });
    await expect(second).resolves.toBe(PNG);
  });
});
