// Helpers for chat Markdown: raw HTML kept as text, the word fade of a
// streaming tail, and the text of a code element.
import type { Element, ElementContent, Root, RootContent } from "hast";
import type { Nodes as MdNodes, Root as MdRoot } from "mdast";

// Parents whose children are blocks: HTML there becomes a paragraph of text.
const FLOW_PARENTS = new Set(["root", "blockquote", "listItem", "footnoteDefinition"]);

function htmlAsText(node: MdNodes): void {
  if (!("children" in node)) return;
  const flow = FLOW_PARENTS.has(node.type);
  node.children = node.children.map((child) => {
    if (child.type !== "html") return child;
    const text = { type: "text" as const, value: child.value, position: child.position };
    return flow ? { type: "paragraph" as const, children: [text], position: child.position } : text;
  }) as typeof node.children;
  for (const child of node.children) htmlAsText(child);
}

/**
 * Raw HTML in a message is shown as the text that was written, never as markup: a user's
 * "<div>" stays visible, and nothing in it can become an element.
 */
export function remarkHtmlAsText() {
  return (tree: MdRoot) => htmlAsText(tree);
}

function wrapWords(children: ElementContent[]): ElementContent[] {
  return children.flatMap((child): ElementContent[] => {
    if (child.type === "text") {
      return child.value.split(/(\s+)/).flatMap((word): ElementContent[] => {
        if (word === "") return [];
        if (/^\s+$/.test(word)) return [{ type: "text", value: word }];
        return [
          {
            type: "element",
            tagName: "span",
            properties: { className: ["md-fade-word"] },
            children: [{ type: "text", value: word }],
          },
        ];
      });
    }
    if (child.type === "element") {
      if (child.tagName === "code" || child.tagName === "pre") return [child];
      return [{ ...child, children: wrapWords(child.children) }];
    }
    return [child];
  });
}

/** Wraps each word outside code in a span so that new words fade in. */
export function rehypeFadeWords() {
  return (tree: Root) => {
    tree.children = tree.children.map((node: RootContent) =>
      node.type === "element" ? { ...node, children: wrapWords(node.children) } : node,
    );
  };
}

export function hastText(node: Element | ElementContent | undefined): string {
  if (!node) return "";
  if (node.type === "text") return node.value;
  if (node.type === "element") return node.children.map((c) => hastText(c)).join("");
  return "";
}

export function codeLanguage(node: Element | undefined): string | null {
  const code = node?.children.find(
    (c): c is Element => c.type === "element" && c.tagName === "code",
  );
  const classes = code?.properties.className;
  if (!Array.isArray(classes)) return null;
  for (const cls of classes) {
    if (typeof cls === "string" && cls.startsWith("language-")) return cls.slice(9);
  }
  return null;
}
