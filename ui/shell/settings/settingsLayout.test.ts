import { describe, expect, it } from "vitest";
import { settingsWidths } from "./settingsLayout";

describe("settings dialog widths", () => {
  it.each([
    [1600, false, 820, 380],
    [700, false, 668, 380],
    [300, false, 360, 380],
    [1600, true, 820, 380],
    [1200, true, 820, 332],
    [700, true, 520, 300],
  ])("window %i, help %s: dialog %i, help %i", (width, help, dialog, helpWidth) => {
    const widths = settingsWidths(width, help);
    expect([widths.dialog, widths.help]).toEqual([dialog, helpWidth]);
  });

  it("moves the dialog left and the help panel beside it while help is open", () => {
    expect(settingsWidths(1600, true)).toMatchObject({ dialogShift: -198, helpOffset: 418 });
    expect(settingsWidths(1600, false)).toMatchObject({ dialogShift: 0, helpOffset: 0 });
  });
});
