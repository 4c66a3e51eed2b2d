import { afterEach, describe, expect, it, vi } from "vitest";
import { openDeployedUrl } from "./openAddress";

const invoke = vi.hoisted(() => vi.fn());
vi.mock("../../shell/host", () => ({ invoke }));

afterEach(() => vi.restoreAllMocks());

describe("opening a deployed address", () => {
  it.each([
    { url: "https://shop.norb.app", host: "ok", fallback: false },
    { url: "https://shop.norb.app", host: "refused", fallback: true },
    { url: "HTTP://shop.norb.app/x", host: "refused", fallback: true },
    { url: "javascript:alert(1)", host: "refused", fallback: false },
    { url: "file:///etc/passwd", host: "refused", fallback: false },
    { url: "norb-app://localhost/#versions", host: "refused", fallback: false },
  ])("$url with the host $host: new window $fallback", async ({ url, host, fallback }) => {
    invoke.mockImplementation(() =>
      host === "ok" ? Promise.resolve(null) : Promise.reject(new Error("Refused")),
    );
    const open = vi.spyOn(window, "open").mockReturnValue(null);
    await openDeployedUrl(url);
    expect(invoke).toHaveBeenCalledWith("open_in_browser", { url });
    if (fallback) expect(open).toHaveBeenCalledWith(url, "_blank", "noopener,noreferrer");
    else expect(open).not.toHaveBeenCalled();
  });
});
