import { render } from "@testing-library/react";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { expect, it } from "vitest";
import { LoadingScreen } from "./LoadingScreen";
import { PREBOOT_SPLASH_ID } from "./MainBoot";

/** Each element's tag and classes, depth first, below `root`. */
function outline(root: Element): string[] {
  return [...root.querySelectorAll("*")].map(
    (element) => `${element.tagName.toLowerCase()}.${[...element.classList].join(".")}`,
  );
}

it("the page's start-up splash is laid out as the loading screen's first frame", () => {
  const page = new DOMParser().parseFromString(
    readFileSync(join(import.meta.dirname, "..", "assets", "index.html"), "utf8"),
    "text/html",
  );
  const splash = page.getElementById(PREBOOT_SPLASH_ID);
  expect(splash).not.toBeNull();
  const { container } = render(<LoadingScreen />);
  const screen = container.querySelector("[data-testid=loading-screen]")!;
  expect(splash!.className).toBe(screen.className);

  // The title bar keeps its place, empty; the status line its box, without its text; the filled
  // copy of the wordmark starts at zero width, so the splash leaves it out.
  const drawn = (element: Element) => {
    const copy = element.cloneNode(true) as Element;
    copy.querySelectorAll(".title-bar > *, .loading-screen__status > *").forEach((e) => e.remove());
    copy.querySelector(".loading-screen__fill")?.remove();
    return outline(copy);
  };
  expect(drawn(splash!)).toEqual(drawn(screen));
  const wordmark = (root: Element) =>
    root.querySelector<HTMLElement>(".loading-screen__mark > .wordmark")!;
  expect(wordmark(splash!).style.fontSize).toBe(wordmark(screen).style.fontSize);
  expect(wordmark(splash!).style.getPropertyValue("--wordmark-color")).toBe(
    wordmark(screen).style.getPropertyValue("--wordmark-color"),
  );
});
