import { render } from "@testing-library/react";
import { expect, it } from "vitest";
import { ProjectGlyph, projectIcon } from "./ProjectDialogs";

it.each([
  ["PaintBucket", true],
  ["Home", true],
  ["Gamepad2", true],
  ["Icon", false],
  ["icons", false],
  ["createLucideIcon", false],
  ["NoSuchGlyph", false],
  [null, false],
])("%s is an icon: %s", (name, known) => {
  expect(projectIcon(name) !== null).toBe(known);
});

it("a project without a known icon shows the file glyph", () => {
  const { container } = render(<ProjectGlyph icon="NoSuchGlyph" />);
  expect(container.querySelector("svg")?.getAttribute("class")).toMatch(/file/);
});
