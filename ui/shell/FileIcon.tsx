import { fileIconFor, fileIconGlyph, setiFontUrl } from "./fileIcons";
import "./fileIcon.css";

let fontRequested = false;

/** Loads the icon font the first time an icon is drawn. */
function requestSetiFont(): void {
  if (fontRequested || typeof FontFace === "undefined" || !document.fonts) return;
  fontRequested = true;
  const font = new FontFace("norb-seti", `url(${setiFontUrl}) format("woff")`);
  document.fonts.add(font);
  font.load().catch((error: unknown) => console.warn("[file-icons] font failed to load:", error));
}

export interface FileIconProps {
  /** File name or path. */
  name: string;
  size?: number;
  className?: string;
}

/** A file's Seti glyph in the icon's colour, `size` px wide and high. */
export function FileIcon({ name, size = 16, className }: FileIconProps) {
  requestSetiFont();
  const iconId = fileIconFor(name);
  const glyph = fileIconGlyph(iconId);
  return (
    <span
      className={className ? `file-icon ${className}` : "file-icon"}
      data-icon={iconId}
      aria-hidden="true"
      style={{ width: size, height: size, fontSize: size * 1.5, color: glyph.color }}
    >
      {glyph.character}
    </span>
  );
}
