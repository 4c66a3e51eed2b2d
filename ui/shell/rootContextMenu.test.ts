import { afterEach, describe, expect, it, vi } from "vitest";
import { setHostTransportForTesting } from "./host";
import { installLinkInterception } from "./linkInterception";
import { placeDropdown, placeMenu, submenuSide } from "./menuPlacement";
import { imageExtension, menuFor, setSpellingProvider } from "./rootContextMenu";

afterEach(() => {
  setSpellingProvider(undefined);
  setHostTransportForTesting(undefined);
  document.body.innerHTML = "";
});

function field(html: string, select?: [number, number]) {
  document.body.innerHTML = html;
  const element = document.body.firstElementChild as HTMLInputElement;
  if (select) element.setSelectionRange(...select);
  return element;
}

const labels = (target: Element) => menuFor(target)?.map((item) => item.label ?? "—");

describe("root context menu for text fields", () => {
  it.each([
    [
      "read-only with a selection",
      '<input value="hello" readonly>',
      [0, 3],
      ["Copy", "Select All"],
    ],
    [
      "read-only without a selection",
      "<textarea readonly>hello</textarea>",
      [1, 1],
      ["Select All"],
    ],
    [
      "editable with a selection",
      '<input type="search" value="hello">',
      [0, 2],
      ["Cut", "Copy", "Paste", "Select All"],
    ],
    ["editable without a selection", "<textarea>hello</textarea>", [2, 2], ["Paste", "Select All"]],
    ["disabled", '<input value="hello" disabled>', [0, 5], ["Copy", "Select All"]],
  ] as const)("%s", (_name, html, selection, expected) => {
    expect(labels(field(html, [...selection]))).toEqual(expected);
  });

  it("opens no menu for non-text inputs or plain page content", () => {
    expect(menuFor(field('<input type="checkbox">'))).toBeNull();
    expect(menuFor(field("<p>text</p>"))).toBeNull();
  });

  it("puts spelling suggestions first, or a disabled 'No suggestions', only in editable checked fields", () => {
    setSpellingProvider(() => [{ label: "hello", strong: true }]);
    expect(labels(field('<input value="helo" spellcheck="true">'))?.slice(0, 3)).toEqual([
      "hello",
      "—",
      "Paste",
    ]);
    setSpellingProvider(() => []);
    const menu = menuFor(field('<input value="helo" spellcheck="true">'));
    expect(menu?.[0]).toMatchObject({ label: "No suggestions", disabled: true });
    expect(labels(field('<input value="helo" spellcheck="true" readonly>'))).toEqual([
      "Select All",
    ]);
  });

  it("copies the selection to the clipboard", async () => {
    const writeText = vi.fn().mockResolvedValue(undefined);
    Object.assign(navigator, { clipboard: { writeText } });
    const menu = menuFor(field('<input value="hello world" readonly>', [6, 11]));
    menu?.find((item) => item.label === "Copy")?.onClick?.();
    expect(writeText).toHaveBeenCalledWith("world");
  });
});

describe("image menu", () => {
  it("offers the three image actions, named after the alt text", () => {
    document.body.innerHTML = '<img src="https://x.test/a.png" alt="Logo.JPG">';
    const menu = menuFor(document.querySelector("img"));
    expect(menu?.map((item) => item.label)).toEqual([
      "Open in Browser",
      "Copy Image",
      "Save Image As…",
    ]);
  });

  it.each([
    ["photo.JPG", "jpg"],
    ["archive.tar.GZ", "gz"],
    ["noext", "noext"],
    ["trailing.", "png"],
  ])("saves %s with the filter extension %s", (name, extension) => {
    expect(imageExtension(name)).toBe(extension);
  });
});

describe("menu placement", () => {
  const viewport = { width: 900, height: 600 };
  const menu = { width: 200, height: 160 };

  it.each([
    ["in open space", { x: 100, y: 100 }, { x: 100, y: 100 }],
    ["near the bottom-right corner", { x: 895, y: 595 }, { x: 692, y: 432 }],
    ["past the top-left corner", { x: -20, y: 2 }, { x: 8, y: 8 }],
  ])("keeps the menu 8 px inside %s", (_name, point, expected) => {
    const placed = placeMenu(point, menu, viewport);
    expect(placed).toEqual(expected);
    expect(placed.x + menu.width).toBeLessThanOrEqual(viewport.width - 8);
    expect(placed.y + menu.height).toBeLessThanOrEqual(viewport.height - 8);
  });

  it.each([
    [500, "right"],
    [730, "right"],
    [731, "left"],
  ] as const)("a row ending at %i opens its submenu to the %s", (right, side) => {
    expect(submenuSide(right, 900)).toBe(side);
  });

  it.each([
    [
      "below its button",
      { left: 300, top: 100, width: 320, bottom: 130 },
      { left: 300, width: 320, top: 134, maxHeight: 300 },
    ],
    [
      "above its button near the bottom",
      { left: 300, top: 500, width: 320, bottom: 530 },
      { left: 300, width: 320, bottom: 104, maxHeight: 300 },
    ],
    [
      "below, shortened, when neither side has the room",
      { left: 300, top: 270, width: 320, bottom: 300 },
      { left: 300, width: 320, top: 304, maxHeight: 288 },
    ],
    [
      "shifted in from the right edge",
      { left: 700, top: 100, width: 320, bottom: 130 },
      { left: 572, width: 320, top: 134, maxHeight: 300 },
    ],
    [
      "narrowed to a window smaller than its button",
      { left: -40, top: 100, width: 1000, bottom: 130 },
      { left: 8, width: 884, top: 134, maxHeight: 300 },
    ],
  ])("drops a list %s, inside the window", (_name, anchor, expected) => {
    expect(placeDropdown(anchor, viewport, 300, 4)).toEqual(expected);
  });
});

describe("link interception", () => {
  it.each([
    ["https://example.com/a", true],
    ["HTTP://example.com", true],
    ["file:///tmp/x.txt", true],
    ["#section", false],
    ["mailto:a@b.c", false],
  ])("%s goes to the browser: %s", (href, external) => {
    const invoke = vi.fn().mockResolvedValue(null);
    setHostTransportForTesting({ isNative: true, windowLabel: "main", invoke });
    const stop = installLinkInterception();
    document.body.innerHTML = `<a href="${href}"><span>go</span></a>`;
    const event = new MouseEvent("click", { bubbles: true, cancelable: true });
    document.querySelector("span")?.dispatchEvent(event);
    stop();
    expect(event.defaultPrevented).toBe(external);
    expect(invoke.mock.calls).toEqual(external ? [["open_in_browser", { url: href }]] : []);
  });
});
