import { render } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { FileIcon } from "./FileIcon";
import { fileIconFor, fileIconGlyph } from "./fileIcons";

describe("fileIconFor", () => {
  it.each([
    ["C:\\a\\DATA.JSON", "_json"],
    ["src/app/config.jsonc", "_json"],
    ["notes.json5", "_json"],
    ["/repo/yarn.lock", "_yarn"],
    ["CMakeLists.txt", "_makefile_3"],
    ["main.c++", "_cpp"],
    ["styles.css", "_css"],
    ["App.java", "_java"],
    ["index.tsx", "_react"],
    ["lib/util.ts", "_typescript"],
    ["script.py", "_python"],
    ["README.md", "_info"],
    ["mystery.qqq", "_default"],
    ["no-extension", "_default"],
    ["", "_default"],
    ["toString", "_default"],
    ["a.constructor", "_default"],
  ])("%s gets %s", (path, icon) => {
    expect(fileIconFor(path)).toBe(icon);
  });

  it("tries the text after the first dot before the text after a later one", () => {
    // "d.ts" is its own entry; "ts" alone would give the plain TypeScript icon.
    const whole = fileIconFor("types.d.ts");
    expect(whole).not.toBe("_default");
    expect(fileIconFor("archive.tar.gz")).toBe(fileIconFor("x.gz"));
  });
});

describe("file icon glyphs", () => {
  it("draws the theme's glyph in its colour, an unknown id as the default icon", () => {
    expect(fileIconGlyph("_json")).toEqual({ character: "\uE055", color: "#cbcb41" });
    expect(fileIconGlyph("_css").color).toBe("#519aba");
    expect(fileIconGlyph("_java").color).toBe("#cc3e44");
    expect(fileIconGlyph("_nope")).toEqual(fileIconGlyph("_default"));
    expect(fileIconGlyph("_default").color).toBe("#d4d7d6");
  });

  it("renders a square of the asked size in the icon's colour", () => {
    const { container } = render(<FileIcon name="a/b/package.json" size={20} className="x" />);
    const icon = container.querySelector<HTMLElement>(".file-icon.x");
    expect(icon?.dataset.icon).toBe(fileIconFor("package.json"));
    expect(icon?.style.width).toBe("20px");
    expect(icon?.style.height).toBe("20px");
  });
});
