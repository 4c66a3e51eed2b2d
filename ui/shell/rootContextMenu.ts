// Right-clicks anywhere in the main window: the shell's own menu for text
// fields and images, and nothing at all elsewhere.
import { useContextMenuStore } from "./contextMenuStore";
import type { ContextMenuItem } from "./contextMenuItem";
import { clipboard, saveFileDialog } from "./dialogs";
import { invoke } from "./host";

type TextField = HTMLInputElement | HTMLTextAreaElement;

const TEXT_INPUT_TYPES = new Set(["text", "search", "url", "email", "password", "tel"]);

/** Spelling suggestions for a field (null: no spelling section); may take a moment. */
export type SpellingProvider = (
  field: TextField,
) => ContextMenuItem[] | null | Promise<ContextMenuItem[] | null>;
let spellingProvider: SpellingProvider = () => null;
export function setSpellingProvider(provider: SpellingProvider | undefined): void {
  spellingProvider = provider ?? (() => null);
}

export function textFieldOf(target: EventTarget | null): TextField | null {
  if (!(target instanceof Element)) return null;
  const field = target.closest("textarea, input");
  if (field instanceof HTMLTextAreaElement) return field;
  if (field instanceof HTMLInputElement) {
    const type = field.getAttribute("type");
    if (type === null || type === "" || TEXT_INPUT_TYPES.has(type.toLowerCase())) return field;
  }
  return null;
}

function selectedText(field: TextField): string {
  const start = field.selectionStart ?? 0;
  const end = field.selectionEnd ?? 0;
  return field.value.slice(start, end);
}

/** Replaces the selection, through the editing commands so that undo keeps working. */
export function replaceSelection(field: TextField, text: string): void {
  field.focus();
  let done: boolean;
  try {
    done = document.execCommand("insertText", false, text);
  } catch {
    done = false;
  }
  if (!done) {
    field.setRangeText(text, field.selectionStart ?? 0, field.selectionEnd ?? 0, "end");
    field.dispatchEvent(new Event("input", { bubbles: true }));
  }
}

/** The nearest spellcheck attribute decides; the page body turns it on for the app. */
function isSpellChecked(field: TextField): boolean {
  const marked = field.closest("[spellcheck]");
  return marked !== null && marked.getAttribute("spellcheck") !== "false";
}

function wantsSpelling(field: TextField): boolean {
  return !field.readOnly && !field.disabled && isSpellChecked(field);
}

/** The field's menu; `spelling` is the provider's answer, asked for here when not given. */
export function textFieldMenu(
  field: TextField,
  spelling?: ContextMenuItem[] | null,
): ContextMenuItem[] {
  const editable = !field.readOnly && !field.disabled;
  const selection = selectedText(field);
  const items: ContextMenuItem[] = [];
  if (wantsSpelling(field)) {
    let suggestions = spelling;
    if (suggestions === undefined) {
      const answer = spellingProvider(field);
      suggestions = answer instanceof Promise ? null : answer;
    }
    if (suggestions) {
      items.push(
        ...(suggestions.length > 0 ? suggestions : [{ label: "No suggestions", disabled: true }]),
        { separator: true },
      );
    }
  }
  if (editable && selection) {
    items.push({
      label: "Cut",
      icon: "scissors",
      onClick: () => {
        void clipboard.writeText(selection).then(() => replaceSelection(field, ""));
      },
    });
  }
  if (selection) {
    items.push({ label: "Copy", icon: "copy", onClick: () => void clipboard.writeText(selection) });
  }
  if (editable) {
    items.push({
      label: "Paste",
      icon: "clipboard",
      onClick: () => {
        void clipboard.readText().then(
          (text) => replaceSelection(field, text),
          () => undefined,
        );
      },
    });
  }
  items.push({
    label: "Select All",
    onClick: () => {
      field.focus();
      field.select();
    },
  });
  return items;
}

/** "Image" filter extension for a file name: after the last dot, lower-cased, else "png". */
export function imageExtension(fileName: string): string {
  const dot = fileName.lastIndexOf(".");
  const extension = (dot < 0 ? fileName : fileName.slice(dot + 1)).toLowerCase();
  return extension || "png";
}

async function imagePixels(src: string) {
  const image = new window.Image();
  image.crossOrigin = "anonymous";
  image.src = src;
  await image.decode();
  const canvas = document.createElement("canvas");
  canvas.width = image.naturalWidth;
  canvas.height = image.naturalHeight;
  const context = canvas.getContext("2d");
  if (!context) throw new Error("no canvas context");
  context.drawImage(image, 0, 0);
  const data = context.getImageData(0, 0, canvas.width, canvas.height);
  return { width: data.width, height: data.height, rgba: data.data };
}

async function saveImage(src: string, fileName: string): Promise<void> {
  const response = await fetch(src);
  const bytes = new Uint8Array(await response.arrayBuffer());
  const path = await saveFileDialog({
    defaultPath: fileName,
    filters: [{ name: "Image", extensions: [imageExtension(fileName)] }],
  });
  if (path === null) return;
  await invoke("write_file_bytes", { path, contents: Array.from(bytes) });
}

export function imageMenu(src: string, fileName: string): ContextMenuItem[] {
  return [
    {
      label: "Open in Browser",
      icon: "maximize",
      onClick: () => {
        invoke("open_in_browser", { url: src }).catch((error: unknown) =>
          console.error("Open in browser failed:", error),
        );
      },
    },
    {
      label: "Copy Image",
      icon: "copy",
      onClick: () => {
        imagePixels(src)
          .then((image) => clipboard.writeImage(image))
          .catch((error: unknown) => console.error("Copy image failed:", error));
      },
    },
    {
      label: "Save Image As…",
      icon: "download",
      onClick: () => {
        saveImage(src, fileName).catch((error: unknown) =>
          console.error("Save image failed:", error),
        );
      },
    },
  ];
}

/** The menu for a right-click on `target`, or null for none. */
export function menuFor(target: EventTarget | null): ContextMenuItem[] | null {
  const field = textFieldOf(target);
  if (field) return textFieldMenu(field);
  const image = target instanceof Element ? target.closest("img") : null;
  if (image && (image.currentSrc || image.src)) {
    return imageMenu(image.currentSrc || image.src, image.alt || "image.png");
  }
  return null;
}

/** Like menuFor, waiting for the spell checker's answer for a text field. */
export async function menuForAsync(target: EventTarget | null): Promise<ContextMenuItem[] | null> {
  const field = textFieldOf(target);
  if (!field || !wantsSpelling(field)) return menuFor(target);
  let spelling: ContextMenuItem[] | null;
  try {
    spelling = await spellingProvider(field);
  } catch {
    spelling = null;
  }
  return textFieldMenu(field, spelling);
}

/** Takes over right-clicks that no other handler took; returns the routine that stops it. */
export function installRootContextMenu(doc: Document = document): () => void {
  let latest = 0;
  const onContextMenu = (event: MouseEvent) => {
    if (event.defaultPrevented) return;
    event.preventDefault();
    const { clientX: x, clientY: y, target } = event;
    const request = ++latest;
    void menuForAsync(target).then((items) => {
      // A later right-click wins over a slower answer for an earlier one.
      if (items && request === latest) useContextMenuStore.getState().openMenu({ items, x, y });
    });
  };
  doc.addEventListener("contextmenu", onContextMenu);
  return () => doc.removeEventListener("contextmenu", onContextMenu);
}
