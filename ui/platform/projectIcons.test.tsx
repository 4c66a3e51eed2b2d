import { render, screen } from "@testing-library/react";
import { expect, it } from "vitest";
import { ProjectGlyph } from "./ProjectDialogs";
import { loadProjectIcons, projectIcon } from "./projectIconSet";

it("a project's glyph shows the file glyph until the icon set has loaded", async () => {
  render(
    <span data-testid="glyph">
      <ProjectGlyph icon="PaintBucket" />
    </span>,
  );
  const svg = () => screen.getByTestId("glyph").querySelector("svg")?.getAttribute("class");
  expect(svg()).toMatch(/file/);
  await loadProjectIcons();
  await screen.findByTestId("glyph");
  await expect.poll(svg).toMatch(/paint-bucket/);
});

it.each([
  ["PaintBucket", true],
  ["Home", true],
  ["Gamepad2", true],
  ["Icon", false],
  ["icons", false],
  ["createLucideIcon", false],
  ["NoSuchGlyph", false],
  [null, false],
])("%s is an icon: %s", async (name, known) => {
  await loadProjectIcons();
  expect(projectIcon(name) !== null).toBe(known);
});

it("a project without a known icon shows the file glyph", async () => {
  await loadProjectIcons();
  const { container } = render(<ProjectGlyph icon="NoSuchGlyph" />);
  expect(container.querySelector("svg")?.getAttribute("class")).toMatch(/file/);
});
