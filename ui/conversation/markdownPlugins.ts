// Helpers for chat Markdown: raw HTML kept as text, the word fade of a
// streaming tail, and the text of a code element.
import type { Element, ElementContent, Root, RootContent } from "hast";
import type { Nodes as MdNodes, Root as MdRoot } from "mdast";
import { common, createLowlight } from "lowlight";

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

const lowlight = createLowlight(common);
const CODE_CHUNK_LINES = 40;
const CHUNK_CACHE_LIMIT = 200;
const chunkCache = new Map<string, ElementContent[]>();

function highlightChunk(language: string, text: string): ElementContent[] {
  const key = `${language}\u0000${text}`;
  const hit = chunkCache.get(key);
  if (hit) return hit;
  const children = lowlight.highlight(language, text, { prefix: "hljs-" })
    .children as ElementContent[];
  chunkCache.set(key, children);
  if (chunkCache.size > CHUNK_CACHE_LIMIT) {
    const oldest = chunkCache.keys().next().value;
    if (oldest !== undefined) chunkCache.delete(oldest);
  }
  return children;
}

/** The element that stands for a finished chunk of highlighted code in a streaming tail. */
export const CODE_CHUNK_TAG = "norb-code-chunk";

declare module "hast" {
  interface ElementData {
    /** A code chunk placeholder's highlighted nodes: one array for as long as it is cached. */
    codeChunk?: ElementContent[];
  }
}

// A finished chunk stands in the tree as one empty element carrying its highlighted nodes, so
// that a render tick neither converts nor compares the chunk's spans again.
function codeChunkPlaceholder(highlighted: ElementContent[]): Element {
  return {
    type: "element",
    tagName: CODE_CHUNK_TAG,
    properties: {},
    children: [],
    data: { codeChunk: highlighted },
  };
}

function highlightCodeIn(node: Root | Element): void {
  for (const child of node.children) {
    if (child.type !== "element") continue;
    const language = child.tagName === "pre" ? codeLanguage(child) : null;
    const code = child.children.find(
      (c): c is Element => c.type === "element" && c.tagName === "code",
    );
    if (!language || !code || !lowlight.registered(language)) {
      highlightCodeIn(child);
      continue;
    }
    const lines = hastText(code).split("\n");
    const children: ElementContent[] = [];
    for (let i = 0; i < lines.length; i += CODE_CHUNK_LINES) {
      const more = i + CODE_CHUNK_LINES < lines.length;
      const chunk = lines.slice(i, i + CODE_CHUNK_LINES).join("\n") + (more ? "\n" : "");
      const highlighted = highlightChunk(language, chunk);
      if (more) children.push(codeChunkPlaceholder(highlighted));
      else children.push(...highlighted);
    }
    const classes = Array.isArray(code.properties.className) ? code.properties.className : [];
    code.properties.className = ["hljs", ...classes.filter((c) => c !== "hljs")];
    code.children = children;
  }
}

/**
 * Highlighting for a streaming tail: code is highlighted 40 lines at a time and finished
 * chunks come from a cache and stand in the tree as `CODE_CHUNK_TAG` placeholders, so a long
 * block being written costs its last chunk per tick, not the whole block. A construct across chunks (a long comment) may be coloured loosely until
 * the paragraph is complete and drawn whole.
 */
export function rehypeChunkedHighlight() {
  return (tree: Root) => highlightCodeIn(tree);
}

const TAG_PILL = /⟦([^⟦⟧\n]+)⟧/g;

function pillsIn(children: ElementContent[], styleOf: (name: string) => string | undefined) {
  return children.flatMap((child): ElementContent[] => {
    if (child.type === "element") {
      if (child.tagName === "code" || child.tagName === "pre") return [child];
      return [{ ...child, children: pillsIn(child.children, styleOf) }];
    }
    if (child.type !== "text") return [child];
    const out: ElementContent[] = [];
    let rest = 0;
    for (const m of child.value.matchAll(TAG_PILL)) {
      const name = m[1] as string;
      if (m.index > rest) out.push({ type: "text", value: child.value.slice(rest, m.index) });
      const style = styleOf(name);
      out.push({
        type: "element",
        tagName: "span",
        properties: {
          className: ["design-pill", "is-history"],
          dataTag: name,
          ...(style === undefined ? {} : { style }),
        },
        children: [{ type: "text", value: name }],
      });
      rest = m.index + m[0].length;
    }
    if (rest === 0) return [child];
    if (rest < child.value.length) out.push({ type: "text", value: child.value.slice(rest) });
    return out;
  });
}

/** Draws each "⟦name⟧" outside code as a tag pill; `styleOf` gives a pill its inline colours. */
export function rehypeTagPills(styleOf: (name: string) => string | undefined) {
  return () => (tree: Root) => {
    tree.children = tree.children.map((node: RootContent) =>
      node.type === "element" ? { ...node, children: pillsIn(node.children, styleOf) } : node,
    );
  };
}
