import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import { DEV_LAYOUT_KEY, readDevLayout, useDevLayoutStore } from "../../workspace/devLayoutStore";
import { AppearanceSection } from "./PreferenceSections";

describe("developer agent layout setting", () => {
  beforeEach(() => {
    localStorage.clear();
    useDevLayoutStore.setState({ layout: readDevLayout() });
  });

  const tiles = () =>
    within(screen.getByRole("radiogroup", { name: "Developer Agent Layout" })).getAllByRole(
      "radio",
    );
  const checked = () =>
    tiles()
      .filter((tile) => tile.getAttribute("aria-checked") === "true")
      .map((tile) => tile.querySelector(".settings-tile__label")?.textContent);

  it("shows the two layouts, marks the unset choice's one as current and as the default", () => {
    render(<AppearanceSection />);
    expect(tiles().map((tile) => tile.textContent)).toEqual([
      "Dev Dock",
      "DefaultActivity StreamDev Layout",
    ]);
    expect(checked()).toEqual(["Activity Stream"]);
  });

  it.each([
    ["Dev Dock", "dock"],
    ["Activity Stream", "stream"],
  ] as const)("choosing %s sets and keeps the layout %s", (label, layout) => {
    useDevLayoutStore.getState().setLayout(layout === "dock" ? "stream" : "dock");
    render(<AppearanceSection />);
    fireEvent.click(screen.getByText(label));
    expect(useDevLayoutStore.getState().layout).toBe(layout);
    expect(localStorage.getItem(DEV_LAYOUT_KEY)).toBe(layout);
    expect(checked()).toEqual([label]);
  });

  it("follows a layout changed elsewhere while it is open", () => {
    render(<AppearanceSection />);
    fireEvent.click(screen.getByText("Dev Dock"));
    expect(checked()).toEqual(["Dev Dock"]);
    act(() => useDevLayoutStore.getState().setLayout("stream"));
    expect(checked()).toEqual(["Activity Stream"]);
  });
});
