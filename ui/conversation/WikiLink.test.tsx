import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { WikiLink } from "./WikiLink";

const host = vi.hoisted(() => ({ invoke: vi.fn(() => Promise.resolve(null)) }));
vi.mock("../shell/host", async (original) => ({
  ...(await original<typeof import("../shell/host")>()),
  invoke: host.invoke,
}));

describe("WikiLink", () => {
  it("toggles a popup that embeds the section, focused on the link text", () => {
    const { container } = render(<WikiLink section="deploy">custom domains</WikiLink>);
    const link = screen.getByTitle("Learn more in the NORB Wiki");
    fireEvent.click(link);
    expect(container.querySelector("iframe")?.getAttribute("src")).toBe(
      "http://127.0.0.1:28990/noki?embed=1&focus=custom%20domains#deploy",
    );
    expect(screen.getByRole("dialog", { name: "Wiki" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Open the full wiki" }));
    expect(host.invoke).toHaveBeenCalledWith("open_in_browser", {
      url: "http://127.0.0.1:28990/noki#deploy",
    });
    fireEvent.click(link);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it.each([
    [
      "Escape",
      (el: HTMLElement) => fireEvent.keyDown(el.ownerDocument.defaultView!, { key: "Escape" }),
    ],
    ["a click outside", (el: HTMLElement) => fireEvent.mouseDown(el.ownerDocument.body)],
    ["the close button", () => fireEvent.click(screen.getByRole("button", { name: "Close" }))],
  ])("closes on %s", (_name, close) => {
    render(
      <WikiLink section="s" focus="f" title="Deploys">
        word
      </WikiLink>,
    );
    const link = screen.getByTitle("Learn more in the NORB Wiki");
    fireEvent.click(link);
    expect(screen.getByRole("dialog", { name: "Deploys" })).toBeTruthy();
    close(link);
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});
