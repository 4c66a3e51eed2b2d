// The design composer's rich text field: reading it as encoded text ("⟦name⟧" per pill)
// and building it back from that text.
import { splitTagged, TAG_CLOSE, TAG_OPEN, type LinkedTag } from "./canvasLogic";

const BLOCK_TAGS = new Set(["DIV", "P"]);

/** The field's text: text nodes, pills as "⟦name⟧", line breaks, a newline before each block. */
export function encodeEditor(root: Node): string {
  let out = "";
  const walk = (node: Node) => {
    for (let child = node.firstChild; child !== null; child = child.nextSibling) {
      if (child.nodeType === Node.TEXT_NODE) {
        out += (child.textContent ?? "").replace(/\u00a0/g, " ");
      } else if (child instanceof HTMLElement) {
        const tag = child.dataset.tag;
        if (tag !== undefined) out += `${TAG_OPEN}${tag}${TAG_CLOSE}`;
        else if (child.tagName === "BR") out += "\n";
        else {
          if (BLOCK_TAGS.has(child.tagName) && out !== "") out += "\n";
          walk(child);
        }
      }
    }
  };
  walk(root);
  return out;
}

/** The pill element of a linked tag. */
export function pillElement(doc: Document, tag: LinkedTag): HTMLElement {
  const pill = doc.createElement("span");
  pill.className = "design-pill";
  pill.contentEditable = "false";
  pill.dataset.tag = tag.name;
  pill.style.setProperty("--pill-a", tag.pair.a);
  pill.style.setProperty("--pill-b", tag.pair.b);
  pill.title = "Show in the preview";
  const label = doc.createElement("span");
  label.className = "design-pill__name";
  label.textContent = tag.name;
  const unlink = doc.createElement("button");
  unlink.type = "button";
  unlink.className = "design-pill__unlink";
  unlink.setAttribute("aria-label", `Unlink ${tag.name}`);
  unlink.textContent = "✕";
  pill.append(label, unlink);
  return pill;
}

function appendText(root: HTMLElement, text: string): void {
  const lines = text.split("\n");
  lines.forEach((line, i) => {
    if (i > 0) root.appendChild(root.ownerDocument.createElement("br"));
    if (line !== "") root.appendChild(root.ownerDocument.createTextNode(line));
  });
}

/** Rebuilds the field from encoded text; names of linked tags become pills, others stay text. */
export function buildEditor(root: HTMLElement, text: string, linked: readonly LinkedTag[]): void {
  root.replaceChildren();
  const byName = new Map(linked.map((t) => [t.name, t]));
  for (const part of splitTagged(text, (name) => byName.has(name))) {
    if ("text" in part) appendText(root, part.text);
    else root.appendChild(pillElement(root.ownerDocument, byName.get(part.tag) as LinkedTag));
  }
}

/** Whether nothing (no text, no pill) lies between the field's start (or end) and the caret. */
export function caretAtEdge(root: HTMLElement, edge: "start" | "end"): boolean {
  const selection = root.ownerDocument.getSelection();
  if (!selection || selection.rangeCount === 0 || !selection.isCollapsed) return false;
  const caret = selection.getRangeAt(0);
  if (!root.contains(caret.startContainer)) return false;
  const range = root.ownerDocument.createRange();
  range.selectNodeContents(root);
  if (edge === "start") range.setEnd(caret.startContainer, caret.startOffset);
  else range.setStart(caret.startContainer, caret.startOffset);
  const holder = root.ownerDocument.createElement("div");
  holder.appendChild(range.cloneContents());
  return encodeEditor(holder).replace(/\n/g, "") === "";
}

/** Inserts pills (each followed by a space) at the range, or at the end of the field. */
export function insertPills(root: HTMLElement, tags: readonly LinkedTag[], at: Range | null): void {
  const doc = root.ownerDocument;
  const fragment = doc.createDocumentFragment();
  let last: Node | null = null;
  for (const tag of tags) {
    fragment.appendChild(pillElement(doc, tag));
    last = doc.createTextNode("\u00a0");
    fragment.appendChild(last);
  }
  if (at && root.contains(at.startContainer)) {
    at.deleteContents();
    at.insertNode(fragment);
  } else {
    root.appendChild(fragment);
  }
  if (last) {
    const selection = doc.getSelection();
    const caret = doc.createRange();
    caret.setStartAfter(last);
    caret.collapse(true);
    selection?.removeAllRanges();
    selection?.addRange(caret);
  }
}
