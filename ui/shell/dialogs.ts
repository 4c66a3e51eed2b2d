// Desktop dialogs and the clipboard. Text goes through the page's clipboard;
// file dialogs and images go through the host.
import { invoke } from "./host";

export interface FileFilter {
  name: string;
  extensions: string[];
}

/** The chosen path, or null when the user cancels. */
export function saveFileDialog(options: {
  defaultPath?: string;
  filters?: FileFilter[];
}): Promise<string | null> {
  return invoke<string | null>("dialog_save_file", {
    defaultPath: options.defaultPath ?? null,
    filters: options.filters ?? [],
  }).then((path) => (typeof path === "string" && path !== "" ? path : null));
}

/** Chosen paths (one entry unless `multiple`), or null when the user cancels. */
export function openDialog(options: {
  directory?: boolean;
  multiple?: boolean;
  filters?: FileFilter[];
}): Promise<string[] | null> {
  return invoke<string | string[] | null>("dialog_open", {
    directory: options.directory ?? false,
    multiple: options.multiple ?? false,
    filters: options.filters ?? [],
  }).then((result) => {
    if (result === null || result === undefined) return null;
    const paths = (Array.isArray(result) ? result : [result]).filter(
      (path): path is string => typeof path === "string" && path !== "",
    );
    return paths.length > 0 ? paths : null;
  });
}

export const openFileDialog = (filters?: FileFilter[], multiple = false) =>
  openDialog({ directory: false, multiple, filters });
export const openFolderDialog = () =>
  openDialog({ directory: true }).then((paths) => paths?.[0] ?? null);

export const clipboard = {
  writeText: (text: string) => navigator.clipboard.writeText(text),
  readText: () => navigator.clipboard.readText(),
  /** Puts an image on the system clipboard: RGBA pixels, row by row, sent as a PNG. */
  writeImage: (image: { width: number; height: number; rgba: Uint8ClampedArray }) => {
    const canvas = document.createElement("canvas");
    canvas.width = image.width;
    canvas.height = image.height;
    const context = canvas.getContext("2d");
    if (!context) return Promise.reject(new Error("the image could not be prepared"));
    const pixels = new ImageData(new Uint8ClampedArray(image.rgba), image.width, image.height);
    context.putImageData(pixels, 0, 0);
    const png = canvas.toDataURL("image/png").replace(/^data:image\/png;base64,/, "");
    return invoke("clipboard_write_image", { image: png });
  },
};
