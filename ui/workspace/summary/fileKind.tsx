// File rows in the summary draw the shell's file-kind glyphs.
import { FileIcon } from "../../shell/FileIcon";

export { fileIconFor } from "../../shell/fileIcons";

export function FileKindIcon({ path, size = 14 }: { path: string; size?: number }) {
  return <FileIcon name={path} size={size} className="file-kind-icon" />;
}
